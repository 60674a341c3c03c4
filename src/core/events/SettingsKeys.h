#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvell {

// One user setting: its key in the standard user defaults and the value it has while absent.
// Every reader and writer of a key goes through the one declaration below, so a key has one
// stored type and one default everywhere. A value stored with another type reads as the default.
template <typename Value>
struct Setting {
    std::string_view key;
    Value defaultValue;

    Value read(const platform::UserDefaults& defaults) const;
    void write(platform::UserDefaults& defaults, const Value& value) const { defaults.set(key, value); }
};

// A string that may be absent; writing nothing removes the key.
struct OptionalStringSetting {
    std::string_view key;

    std::optional<std::string> read(const platform::UserDefaults& defaults) const {
        return defaults.stringValue(key);
    }
    void write(platform::UserDefaults& defaults, const std::optional<std::string>& value) const;
};

template <>
inline bool Setting<bool>::read(const platform::UserDefaults& defaults) const {
    return defaults.boolValue(key).value_or(defaultValue);
}

template <>
inline double Setting<double>::read(const platform::UserDefaults& defaults) const {
    return defaults.doubleValue(key).value_or(defaultValue);
}

template <>
inline std::string Setting<std::string>::read(const platform::UserDefaults& defaults) const {
    return defaults.stringValue(key).value_or(defaultValue);
}

// The settings the user changes in the Settings and Welcome windows, and those only an outside
// change of the defaults sets.
namespace SettingsKeys {

inline const Setting<bool> showHints{"showHints", true};
inline const Setting<bool> showTrackNotifications{"showTrackNotifications", true};
// Absent: nothing; "shortcuts" or the raw value of a channel type.
inline const OptionalStringSetting notificationClickAction{"notificationClickAction"};
inline const Setting<std::string> notificationClickWorkflow{"notificationClickWorkflow", ""};
inline const OptionalStringSetting widgetClickAction{"widgetClickAction"};
inline const Setting<bool> showHistoryOnAppLaunch{"showHistoryOnAppLaunch", true};
inline const Setting<bool> startListeningOnLaunch{"startListeningOnLaunch", false};
inline const Setting<bool> multiStepRecognitionEnabled{"multiStepRecognitionEnabled", false};
// Seconds a listen waits before it is published.
inline const Setting<double> publishDelay{"publishDelay", 300};
inline const Setting<bool> scrobbleImportedTracks{"scrobbleImportedTracks", false};
inline const Setting<bool> mirrorNewShazamEntries{"mirrorNewShazamEntries", false};
// Raw values of RecognitionLabelVerbosity.
inline const Setting<std::string> autoLoopLabelVerbosity{"autoLoopLabelVerbosity", "off"};
inline const Setting<std::string> oneShotLabelVerbosity{"oneShotLabelVerbosity", "shorthand"};
inline const Setting<bool> hasSeenWelcomeWindow{"hasSeenWelcomeWindow", false};
// The sound server's name of the input to record from; empty: the preferred one.
inline const Setting<std::string> inputDeviceName{"inputDeviceName", ""};

// The publish delay in force: a stored delay that is not a number, is infinite or is below zero
// would hold every listen back for good, so it counts as the default.
double publishDelaySeconds(const platform::UserDefaults& defaults);

inline const Setting<double> minimumConfidence{"minimumConfidence", 0.5};
// Seconds within which a track is not saved again as a new listen.
inline const Setting<double> deduplicationWindow{"deduplicationWindow", 300};

} // namespace SettingsKeys

} // namespace orvell
