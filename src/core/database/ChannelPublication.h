/*
 * Holds one publication record together with its table's description: the Columns enum, the table
 * name, the key, and the SQL name of each column. The enumerators share the fields' names, and
 * RawValues translates them to the snake_case names in the database, so a field, its enumerator
 * and its SQL name change together.
 */
#pragma once

#include "core/database/ChannelInstanceID.h"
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

// A listen published to a channel instance; a row of "channel_publications".
struct ChannelPublication {
    enum class Columns {
        id,
        listenID,
        channelID,
        publishedAt,
        externalID,
        externalMetadata,
    };
    static constexpr std::string_view databaseTableName = "channel_publications";
    // The element type and the length of one are deduced from the initialiser.
    static constexpr std::array primaryKey{Columns::id};

    platform::UUID id{};
    platform::UUID listenID{};
    ChannelInstanceID channelID{};
    platform::Date publishedAt{};
    // The identifier that the service gave the published item.
    std::optional<std::string> externalID{};
    // Further service-specific data about the published item.
    std::optional<std::string> externalMetadata{};

    platform::StatementArguments databaseValues() const;
    static ChannelPublication decode(const platform::Row& row);

    friend bool operator==(const ChannelPublication&, const ChannelPublication&) = default;
};

// The length is written out: with a seventh enumerator but no larger number here, the new column
// would have no name.
template <>
struct RawValues<ChannelPublication::Columns> {
    using enum ChannelPublication::Columns;
    static constexpr std::array<std::pair<ChannelPublication::Columns, std::string_view>, 6> cases{{
        {id, "id"},
        {listenID, "listen_id"},
        {channelID, "channel_id"},
        {publishedAt, "published_at"},
        {externalID, "external_id"},
        {externalMetadata, "external_metadata"},
    }};
};

} // namespace orvell
