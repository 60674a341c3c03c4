/*
 * Pairs a track's UUID with an artist's string identifier and maps each column enumerator to its
 * SQL name.
 */
#pragma once

#include "core/database/RawValue.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"
#include "platform/foundation/UUID.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace orvell {

// Links a track to one of its artists; a row of "track_artists".
struct TrackArtist {
    enum class Columns {
        trackID,
        artistID,
    };
    static constexpr std::string_view databaseTableName = "track_artists";
    // The key is the pair: a track can have several artists and an artist several tracks, but the
    // same link occurs once.
    static constexpr std::array primaryKey{Columns::trackID, Columns::artistID};

    platform::UUID trackID{};
    std::string artistID{};

    platform::StatementArguments databaseValues() const;
    static TrackArtist decode(const platform::Row& row);

    friend bool operator==(const TrackArtist&, const TrackArtist&) = default;
};

template <>
struct RawValues<TrackArtist::Columns> {
    using enum TrackArtist::Columns;
    // A new enumerator needs its own pair here and a larger array size.
    static constexpr std::array<std::pair<TrackArtist::Columns, std::string_view>, 2> cases{{
        {trackID, "track_id"},
        {artistID, "artist_id"},
    }};
};

} // namespace orvell
