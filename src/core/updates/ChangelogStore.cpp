/*
 * Keeps the acknowledged checksum in user defaults and moves the read state of the older
 * mechanisms there. The migration asks the store first, then the legacy source, and writes before
 * it clears. The source may translate a value while reading it, so the migration itself handles
 * plain checksums.
 */
#include "core/updates/ChangelogStore.h"

namespace orvell {

UserDefaultsChangelogStore::UserDefaultsChangelogStore(std::shared_ptr<platform::UserDefaults> defaults,
                                                       std::string key)
    : defaults_(std::move(defaults)), key_(std::move(key)) {}

std::optional<std::string> UserDefaultsChangelogStore::loadChecksum() {
    return defaults_->stringValue(key_);
}

void UserDefaultsChangelogStore::saveChecksum(const std::string& checksum) {
    defaults_->set(key_, checksum);
}

UserDefaultsLegacyChangelogSource::UserDefaultsLegacyChangelogSource(
    std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

std::optional<std::string> UserDefaultsLegacyChangelogSource::checksum(const std::string& key) {
    return defaults_->stringValue(key);
}

void UserDefaultsLegacyChangelogSource::clear(const std::vector<std::string>& keys) {
    for (const auto& key : keys)
        defaults_->remove(key);
}

OrvellLegacyChangelogSource::OrvellLegacyChangelogSource(std::shared_ptr<platform::UserDefaults> defaults,
                                                         std::string currentLegacyChecksum,
                                                         std::optional<std::string> currentTollvaneChecksum)
    : UserDefaultsLegacyChangelogSource(std::move(defaults)),
      currentLegacyChecksum_(std::move(currentLegacyChecksum)),
      currentTollvaneChecksum_(std::move(currentTollvaneChecksum)) {}

std::optional<std::string> OrvellLegacyChangelogSource::checksum(const std::string& key) {
    auto value = defaults_->stringValue(key);
    // An absent value never equals the identifier and falls through as absent. With "f682d75d"
    // stored and "c0ffee" as the current checksum, the result is "c0ffee"; without a current
    // checksum it stays "f682d75d".
    if (key == LegacyChangelogMigration::plinthaKey && value == currentLegacyChecksum_ &&
        currentTollvaneChecksum_)
        return currentTollvaneChecksum_;
    return value;
}

LegacyChangelogMigration::Result LegacyChangelogMigration::migrate(ChangelogStore& store,
                                                                   LegacyChangelogSource& source) const {
    // A stored checksum wins over legacy values, which are then neither read nor cleared.
    if (store.loadChecksum()) return AlreadyMigrated{};
    auto value = source.checksum(plinthaKey);
    // Consulted only when the first key is absent; an empty string there still counts as a value.
    if (!value) value = source.checksum(sorrelbyKey);
    if (!value) return NothingToMigrate{};
    // Saving comes before clearing: if it throws, the legacy values are still there for another
    // attempt.
    store.saveChecksum(*value);
    // Both keys go, including one whose value was not used.
    source.clear({plinthaKey, sorrelbyKey});
    return Migrated{*value};
}

} // namespace orvell
