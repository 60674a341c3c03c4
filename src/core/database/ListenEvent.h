/*
 * Declares the record for one row of "listens" together with the mapping from its columns to their
 * database names. Columns lists the fields, RawValues gives each its SQL name, and
 * databaseValues() and decode() carry a record to and from a row.
 */
#pragma once

#include "core/database/ListenSource.h"
#include "core/database/RawValue.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvell {

// One hearing of a track; a row of "listens".
struct ListenEvent {
    // The enumerators share their names with the data members, so code that brings them in with
    // using enum must watch which one a name means.
    enum class Columns {
        id,
        trackID,
        recognizedAt,
        source,
        sourceRecognitionID,
    };
    static constexpr std::string_view databaseTableName = "listens";
    static constexpr std::array primaryKey{Columns::id};

    platform::UUID id{};
    platform::UUID trackID{};
    platform::Date recognizedAt{};
    // The same value as the column's default in the schema, so a row written without a source
    // reads back equal to a default-made record.
    ListenSource source = ListenSource::localRecognition;
    // The Shazam library entry an imported listen came from; unique among listens when present.
    std::optional<std::string> sourceRecognitionID{};

    platform::StatementArguments databaseValues() const;
    static ListenEvent decode(const platform::Row& row);

    friend bool operator==(const ListenEvent&, const ListenEvent&) = default;
};

// The array size is fixed at 5 and has to grow with a new column.
template <>
struct RawValues<ListenEvent::Columns> {
    using enum ListenEvent::Columns;
    static constexpr std::array<std::pair<ListenEvent::Columns, std::string_view>, 5> cases{{
        {id, "id"},
        {trackID, "track_id"},
        {recognizedAt, "recognized_at"},
        {source, "source"},
        {sourceRecognitionID, "source_recognition_id"},
    }};
};

} // namespace orvell
