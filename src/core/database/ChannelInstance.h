#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "core/database/RawValue.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"
#include "platform/foundation/Date.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orvell {

// One channel the user has set up; a row of "channel_instances".
struct ChannelInstance {
    enum class Columns {
        instanceID,
        channelType,
        displayName,
        isEnabled,
        config,
        sortOrder,
        createdAt,
    };
    static constexpr std::string_view databaseTableName = "channel_instances";
    static constexpr std::array primaryKey{Columns::instanceID};

    // Per-instance settings; Booleans are written "true" or "false". Stored as the text of a JSON
    // object with text members.
    using Configuration = std::map<std::string, std::string>;

    // The stored name is the type's default display name.
    struct DefaultName {
        friend bool operator==(const DefaultName&, const DefaultName&) = default;
    };
    // The stored name is the default display name, one blank and `number` (at least 2).
    struct GeneratedName {
        std::int64_t number = 0;
        friend bool operator==(const GeneratedName&, const GeneratedName&) = default;
    };
    using DisplayNameKind = std::variant<DefaultName, GeneratedName>;

    ChannelInstanceID instanceID{};
    ChannelType channelType{};
    // Unique among the stored instances.
    std::string displayName{};
    bool isEnabled = false;
    Configuration config{};
    // Lists show instances in ascending order.
    int sortOrder = 0;
    platform::Date createdAt{};

    // nullopt when the stored name is a custom one.
    std::optional<DisplayNameKind> displayNameKind() const;
    // The name to show in the current locale: a custom name as stored, a default or generated
    // name with the type's localised label.
    std::string localizedDisplayName() const;

    platform::StatementArguments databaseValues() const;
    // A missing or NULL config reads as an empty map.
    static ChannelInstance decode(const platform::Row& row);

    friend bool operator==(const ChannelInstance&, const ChannelInstance&) = default;
};

template <>
struct RawValues<ChannelInstance::Columns> {
    using enum ChannelInstance::Columns;
    static constexpr std::array<std::pair<ChannelInstance::Columns, std::string_view>, 7> cases{{
        {instanceID, "instance_id"},
        {channelType, "channel_type"},
        {displayName, "display_name"},
        {isEnabled, "is_enabled"},
        {config, "config"},
        {sortOrder, "sort_order"},
        {createdAt, "created_at"},
    }};
};

} // namespace orvell
