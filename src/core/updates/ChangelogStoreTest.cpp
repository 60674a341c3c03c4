/*
 * Runs the migration over in-memory defaults and checks both its result and the keys it leaves
 * behind. Store and source share one defaults object, as separate keys, so a test can seed legacy
 * values and see them replaced by the new one. A store that fails on saving covers the order of
 * the steps.
 */
#include "core/updates/ChangelogStore.h"

#include "core/updates/testing/MemoryChangelogStore.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

using Migration = LegacyChangelogMigration;

class ChangelogStoreTest : public testing::Test {
protected:
    // Declared first because the store and the source below are initialised from it.
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::inMemory();
    UserDefaultsChangelogStore store{defaults, UserDefaultsChangelogStore::defaultKey};
    OrvellLegacyChangelogSource source{defaults, "f682d75d", "c0ffee"};
};

TEST_F(ChangelogStoreTest, AStoreThatHoldsAValueIsAlreadyMigratedAndLegacyValuesStay) {
    store.saveChecksum("kept");
    defaults->set("changelog", std::string("old"));
    EXPECT_EQ(Migration().migrate(store, source), Migration::Result(Migration::AlreadyMigrated{}));
    EXPECT_EQ(defaults->stringValue("changelog"), "old");
    EXPECT_EQ(store.loadChecksum(), "kept");
}

TEST_F(ChangelogStoreTest, TheOldIdentifierOfTheCurrentNotesBecomesTheirChecksum) {
    defaults->set("changelog", std::string("f682d75d"));
    // The second key holds a different value to show that the first takes precedence and that both
    // are cleared.
    defaults->set("6055e27a", std::string("other"));
    EXPECT_EQ(Migration().migrate(store, source), Migration::Result(Migration::Migrated{"c0ffee"}));
    EXPECT_EQ(defaults->stringValue(UserDefaultsChangelogStore::defaultKey), "c0ffee");
    EXPECT_FALSE(defaults->contains("changelog"));
    EXPECT_FALSE(defaults->contains("6055e27a"));
    // The second run stops at the checksum the first one saved.
    EXPECT_EQ(Migration().migrate(store, source), Migration::Result(Migration::AlreadyMigrated{}));
}

TEST_F(ChangelogStoreTest, OtherLegacyValuesAreCarriedOverUnchanged) {
    struct Case {
        std::optional<std::string> plintha;
        std::optional<std::string> sorrelby;
        Migration::Result expected;
    };
    // The upper-case identifier is not translated, since the comparison is exact. The second row
    // reaches the fallback key, and the third leaves the store empty.
    const Case cases[] = {
        {"F682D75D", std::nullopt, Migration::Migrated{"F682D75D"}},
        {std::nullopt, "sorrelby", Migration::Migrated{"sorrelby"}},
        {std::nullopt, std::nullopt, Migration::NothingToMigrate{}},
    };
    for (const auto& c : cases) {
        // New defaults for each case; a checksum saved by an earlier one would make the next
        // AlreadyMigrated.
        auto settings = platform::UserDefaults::inMemory();
        if (c.plintha) settings->set("changelog", *c.plintha);
        if (c.sorrelby) settings->set("6055e27a", *c.sorrelby);
        UserDefaultsChangelogStore fresh{settings, "key"};
        OrvellLegacyChangelogSource legacy{settings, "f682d75d", "c0ffee"};
        EXPECT_EQ(Migration().migrate(fresh, legacy), c.expected);
        EXPECT_FALSE(settings->contains("changelog"));
        EXPECT_FALSE(settings->contains("6055e27a"));
    }
}

TEST_F(ChangelogStoreTest, WithoutACurrentChecksumTheOldIdentifierIsCarriedOverAsItIs) {
    OrvellLegacyChangelogSource withoutDocument{defaults, "f682d75d", std::nullopt};
    defaults->set("changelog", std::string("f682d75d"));
    // Both sources read the same stored value and differ only in the current checksum they were
    // given. Reading does not change the value, so the order of these two checks is free.
    EXPECT_EQ(withoutDocument.checksum("changelog"), "f682d75d");
    EXPECT_EQ(source.checksum("changelog"), "c0ffee");
}

TEST_F(ChangelogStoreTest, AFailingStoreStopsTheMigrationAndLeavesTheLegacyValues) {
    MemoryChangelogStore failing;
    failing.failSave = true;
    defaults->set("changelog", std::string("old"));
    EXPECT_THROW(Migration().migrate(failing, source), std::runtime_error);
    // Still present because the exception leaves migrate before it reaches clear.
    EXPECT_EQ(defaults->stringValue("changelog"), "old");
}

} // namespace
} // namespace orvell
