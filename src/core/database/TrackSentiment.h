/*
 * Describes the row that marks a track as liked: its fields, table name, key and column names.
 */
#pragma once

#include "core/database/RawValue.h"
#include "core/database/SentimentValue.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvell {

// The user's like of a track; a row of "track_sentiments". A track is liked exactly when its row
// exists.
struct TrackSentiment {
    enum class Columns {
        trackID,
        sentiment,
        setAt,
    };
    static constexpr std::string_view databaseTableName = "track_sentiments";
    // The track alone is the key, so the record describes one row per track and the time of the
    // like is not part of its identity.
    static constexpr std::array primaryKey{Columns::trackID};

    platform::UUID trackID{};
    SentimentValue sentiment = SentimentValue::liked;
    platform::Date setAt{};

    platform::StatementArguments databaseValues() const;
    static TrackSentiment decode(const platform::Row& row);

    friend bool operator==(const TrackSentiment&, const TrackSentiment&) = default;
};

template <>
struct RawValues<TrackSentiment::Columns> {
    using enum TrackSentiment::Columns;
    // A new column needs an enumerator, a pair here and a larger count: a fourth pair does not
    // compile against 3, while a raised count without its pair leaves a value-initialised entry
    // with an empty name.
    static constexpr std::array<std::pair<TrackSentiment::Columns, std::string_view>, 3> cases{{
        {trackID, "track_id"},
        {sentiment, "sentiment"},
        {setAt, "set_at"},
    }};
};

} // namespace orvell
