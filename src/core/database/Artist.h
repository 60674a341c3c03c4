/*
 * Ties the artist struct to its table: Columns names the columns, and the RawValues specialisation
 * below gives each its SQL name. A new column needs a field, an enumerator, a name there and a
 * place in both conversions.
 */
#pragma once

#include "core/database/RawValue.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace orvell {

// A normalised artist; a row of "artists".
struct Artist {
    enum class Columns {
        artistID,
        name,
    };
    static constexpr std::string_view databaseTableName = "artists";
    static constexpr std::array primaryKey{Columns::artistID};

    // The catalogue's identifier of the artist.
    std::string artistID{};
    std::string name{};

    platform::StatementArguments databaseValues() const;
    static Artist decode(const platform::Row& row);

    friend bool operator==(const Artist&, const Artist&) = default;
};

template <>
struct RawValues<Artist::Columns> {
    using enum Artist::Columns;
    // The size is written out, so a third pair does not compile until the 2 is raised.
    static constexpr std::array<std::pair<Artist::Columns, std::string_view>, 2> cases{{
        {artistID, "artist_id"},
        {name, "name"},
    }};
};

} // namespace orvell
