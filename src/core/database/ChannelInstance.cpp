/*
 * Converts a channel instance to a row and back, and works out which name to show for it. The
 * settings map is stored as JSON text in a single column. No column says whether a name is
 * default, generated or custom: displayNameKind infers it from the text, and localizedDisplayName
 * translates according to that answer.
 */
#include "core/database/ChannelInstance.h"

#include "core/database/Record.h"
#include "platform/l10n/Localized.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <charconv>

namespace orvell {

namespace {

// The map is ordered by key, so equal settings give equal text, such as {"autoPublish":"true"}. An
// empty map is written as {} and not as NULL.
std::string encodeConfiguration(const ChannelInstance::Configuration& configuration) {
    return nlohmann::json(configuration).dump();
}

// Malformed JSON and JSON of another shape, such as {"autoPublish":true} with its Boolean member,
// both end as a DatabaseError, so callers need not know about the JSON library's exceptions.
ChannelInstance::Configuration decodeConfiguration(const std::optional<std::string>& text) {
    if (!text) return {};
    try {
        return nlohmann::json::parse(*text).get<ChannelInstance::Configuration>();
    } catch (const nlohmann::json::exception& error) {
        throw platform::DatabaseError(
            SQLITE_MISMATCH,
            fmt::format("Could not decode column config of channel_instances as a map of texts: {}",
                        error.what()));
    }
}

} // namespace

// If the type's default name is "X", then "X" is the default and "X 2" is generated with number 2,
// while "X2", "X 1", "X 02" and "X 2b" all count as custom.
std::optional<ChannelInstance::DisplayNameKind> ChannelInstance::displayNameKind() const {
    const std::string_view defaultName = defaultDisplayName(channelType);
    const std::string_view name = displayName;
    if (name == defaultName) return DefaultName{};
    if (!name.starts_with(defaultName) || !name.substr(defaultName.size()).starts_with(' '))
        return std::nullopt;
    // Only the canonical decimal form counts: no sign, no leading zeros, nothing after the digits.
    const std::string_view suffix = name.substr(defaultName.size() + 1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), number);
    // Parsing stops at the first character that is no digit, so "2b" leaves the end short of the
    // suffix. An empty suffix or a number too large for 64 bits sets the error.
    if (error != std::errc() || end != suffix.data() + suffix.size()) return std::nullopt;
    // The parser accepts "-3" and "02"; the lower bound rejects the first, and writing the number
    // back as "2" exposes the second.
    if (number < 2 || std::to_string(number) != suffix) return std::nullopt;
    return GeneratedName{number};
}

std::string ChannelInstance::localizedDisplayName() const {
    const auto kind = displayNameKind();
    if (!kind) return displayName;
    if (const auto* generated = std::get_if<GeneratedName>(&*kind)) {
        return platform::localized("channel.instance.generatedDisplayName %@ %lld", "{} {}",
                                   "Generated display name for a channel instance with a canonical numeric "
                                   "suffix. The first placeholder "
                                   "is the localized channel type label. The numeric suffix identifies the "
                                   "generated instance and must "
                                   "remain a number; it may be repositioned for natural grammar.",
                                   localizedLabel(channelType), generated->number);
    }
    return localizedLabel(channelType);
}

// The values stand in the order of the Columns enumerators; keep the two in step when adding a
// column.
platform::StatementArguments ChannelInstance::databaseValues() const {
    return platform::makeStatementArguments(instanceID, channelType, displayName, isEnabled,
                                            encodeConfiguration(config), sortOrder, createdAt);
}

ChannelInstance ChannelInstance::decode(const platform::Row& row) {
    using enum Columns;
    return ChannelInstance{
        .instanceID = decodeColumn<ChannelInstanceID>(row, instanceID),
        .channelType = decodeColumn<ChannelType>(row, channelType),
        .displayName = decodeColumn<std::string>(row, displayName),
        .isEnabled = decodeColumn<bool>(row, isEnabled),
        .config = decodeConfiguration(decodeColumn<std::optional<std::string>>(row, config)),
        .sortOrder = decodeColumn<int>(row, sortOrder),
        .createdAt = decodeColumn<platform::Date>(row, createdAt),
    };
}

} // namespace orvell
