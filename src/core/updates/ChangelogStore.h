#pragma once

#include "platform/defaults/UserDefaults.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvell {

// Where the checksum of the last acknowledged release notes lives. Operations may throw.
class ChangelogStore {
public:
    virtual ~ChangelogStore() = default;
    virtual std::optional<std::string> loadChecksum() = 0;
    virtual void saveChecksum(const std::string& checksum) = 0;
};

// The read state of the earlier release-notes mechanisms. Operations may throw.
class LegacyChangelogSource {
public:
    virtual ~LegacyChangelogSource() = default;
    virtual std::optional<std::string> checksum(const std::string& key) = 0;
    virtual void clear(const std::vector<std::string>& keys) = 0;
};

class UserDefaultsChangelogStore final : public ChangelogStore {
public:
    // The application's key.
    static constexpr const char* defaultKey = "co.tavrin.Orvell.tollvane.changelog";

    UserDefaultsChangelogStore(std::shared_ptr<platform::UserDefaults> defaults, std::string key);
    std::optional<std::string> loadChecksum() override;
    void saveChecksum(const std::string& checksum) override;

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::string key_;
};

class UserDefaultsLegacyChangelogSource : public LegacyChangelogSource {
public:
    explicit UserDefaultsLegacyChangelogSource(std::shared_ptr<platform::UserDefaults> defaults);
    std::optional<std::string> checksum(const std::string& key) override;
    void clear(const std::vector<std::string>& keys) override;

protected:
    std::shared_ptr<platform::UserDefaults> defaults_;
};

// The application's legacy source: the old mechanism stored a fixed identifier under "changelog"
// once the current notes were read; that identifier reads as the current notes' checksum, so a
// user who read them is not shown them again.
class OrvellLegacyChangelogSource final : public UserDefaultsLegacyChangelogSource {
public:
    // The identifier of the release notes that ship with this version.
    static constexpr const char* currentNotesIdentifier = "f682d75d";

    OrvellLegacyChangelogSource(std::shared_ptr<platform::UserDefaults> defaults,
                                std::string currentLegacyChecksum,
                                std::optional<std::string> currentTollvaneChecksum);
    std::optional<std::string> checksum(const std::string& key) override;

private:
    std::string currentLegacyChecksum_;
    std::optional<std::string> currentTollvaneChecksum_;
};

// Carries the old read state into the store once: only while the store is empty.
class LegacyChangelogMigration {
public:
    static constexpr const char* plinthaKey = "changelog";
    static constexpr const char* sorrelbyKey = "6055e27a";

    struct Migrated {
        std::string checksum;
        friend bool operator==(const Migrated&, const Migrated&) = default;
    };
    struct NothingToMigrate {
        friend bool operator==(const NothingToMigrate&, const NothingToMigrate&) = default;
    };
    struct AlreadyMigrated {
        friend bool operator==(const AlreadyMigrated&, const AlreadyMigrated&) = default;
    };
    using Result = std::variant<Migrated, NothingToMigrate, AlreadyMigrated>;

    // Errors of the store or the source propagate; steps already done stay done.
    Result migrate(ChangelogStore& store, LegacyChangelogSource& source) const;
};

} // namespace orvell
