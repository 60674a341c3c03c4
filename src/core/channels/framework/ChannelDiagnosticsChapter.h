#pragma once

#include "core/database/ChannelInstance.h"
#include "platform/foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvell {

class ExportsFolderAccess;

// A channel type's chapter of the diagnostics report while its description fills it: the rows so
// far and what the rows are read from, for the type's default instance (the one whose identifier
// is the type's raw value). Secrets never go into a row; masked rows keep only their ends.
class ChannelDiagnosticsChapter {
public:
    virtual ~ChannelDiagnosticsChapter() = default;

    virtual void addRow(const std::string& key, std::string value) = 0;
    // Nothing without a value.
    virtual void addMaskedRow(const std::string& key, const std::optional<std::string>& value) = 0;
    // The date and time as the report shows them.
    virtual void addDate(const std::string& key, platform::Date date) = 0;
    // "Configured" as this build's channel of the type answers for the type; nothing while the
    // build has none.
    virtual void addConfigured() = 0;
    // The time of the type's latest publication under `key`; nothing without one.
    virtual void addLastActivity(const std::string& key) = 0;
    // How the type's latest finished outbox entries went, and their errors.
    virtual void addStatistics() = 0;

    virtual std::optional<bool> boolSetting(std::string_view key) const = 0;
    // Empty when there is none.
    virtual std::string stringSetting(std::string_view key) const = 0;
    // A keychain item of the default instance; a read that fails counts as missing.
    virtual std::optional<std::string> keychainItem(std::string_view key) const = 0;
    // An item of the keychain service older versions kept the type's items in.
    virtual std::optional<std::string> legacyKeychainItem(std::string_view key) const = 0;
    // The stored configuration of the default instance.
    virtual std::optional<ChannelInstance::Configuration> defaultInstanceConfig() const = 0;
    virtual const ExportsFolderAccess& exportsFolder() const = 0;

    void addFlag(const std::string& key, bool value) { addRow(key, value ? "true" : "false"); }
    void addBoolSetting(const std::string& key, std::string_view setting, bool fallback) {
        addFlag(key, boolSetting(setting).value_or(fallback));
    }
    // A text setting, masked, when it is not blank.
    void addMaskedSetting(const std::string& key, std::string_view setting);
    void addMaskedKeychainItem(const std::string& key, std::string_view item) {
        addMaskedRow(key, keychainItem(item));
    }
    // The latest publication under `lastActivityKey`, then the statistics.
    void addPublishingHistory(const std::string& lastActivityKey) {
        addLastActivity(lastActivityKey);
        addStatistics();
    }
};

} // namespace orvell
