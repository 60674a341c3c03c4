#pragma once

#include "core/database/ChannelType.h"

#include <optional>
#include <string>
#include <vector>

namespace orvell {

// How a configuration key gets its value from the settings of older versions.
enum class LegacyRule {
    // A Boolean setting, written "true" or "false"; `value` is the default.
    boolean,
    // A text setting, only when it is not blank.
    nonBlankText,
    // A text setting as stored; `value` is the default.
    text,
    // A text setting that must be one of `accepted`; an absent or other one reads as `value`.
    oneOf,
    // Always `value`; there is no setting.
    fixed,
};

struct LegacyConfigEntry {
    std::string key{};
    // Empty for a fixed value.
    std::string setting{};
    LegacyRule rule = LegacyRule::fixed;
    std::string value{};
    std::vector<std::string> accepted{};
};

// How older versions, which had one channel per type configured by global settings and one
// keychain service per type, kept a channel type: what the launch import reads to give the type
// its first instance. Each type's description says it of itself.
struct LegacyChannelSetup {
    ChannelType type{};
    // The raw value older versions stored for the type before it was renamed.
    std::optional<std::string> formerRawValue{};
    // The instance's configuration keys and where their values come from; also the keys the
    // launch adds to stored instances that lack them.
    std::vector<LegacyConfigEntry> config{};
    // The keychain service, after the bundle identifier, that held the type's items; none kept
    // them under the service of the instance whose identifier is the type's raw value.
    std::optional<std::string> keychainService{};
    // The items copied from that service to the type's instances.
    std::vector<std::string> keychainItems{};
    // The setting that held the name the user gave the type's channel.
    std::optional<std::string> displayNameSetting{};
    // Whether a new installation gets a disabled instance of the type.
    bool isSeeded = true;
};

} // namespace orvell
