/*
 * Exercises the migration against the user defaults that it and the fixture both obtain through
 * the same dependency key, so what a test stores is what the migration reads. The tests then check
 * the stored result and two records of the logging: system log lines with their level, and the
 * diagnostics texts. Both records grow over a test, so loops look at the last line after each
 * round.
 */
#include "core/lifecycle/migrations/UserDefaultsFormatMigration.h"

#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using platform::DefaultsData;
using platform::DefaultsValue;
using platform::SystemLogLevel;
using testing::ElementsAre;
using testing::IsEmpty;

DefaultsData encoded(std::string_view text) {
    return DefaultsData(text.begin(), text.end());
}

class UserDefaultsFormatMigrationTest : public testing::Test {
protected:
    UserDefaultsFormatMigrationTest() { diagnostics_.start(); }

    // Keeps only lines of the migration's own category, in their logged order, so that output from
    // other code can't upset the emptiness and count checks.
    std::vector<std::pair<SystemLogLevel, std::string>> systemLog() const {
        std::vector<std::pair<SystemLogLevel, std::string>> lines;
        for (const auto& entry : diagnostics_.systemLogEntries()) {
            if (entry.category == "UserDefaultsFormatMigration")
                lines.emplace_back(entry.level, entry.message);
        }
        return lines;
    }

    std::vector<std::string> diagnosticsLog() const {
        std::vector<std::string> texts;
        for (const auto& entry : diagnostics_.entries())
            texts.push_back(entry.text);
        return texts;
    }

    std::shared_ptr<platform::UserDefaults> defaults = platform::dependency<platform::UserDefaultsKey>();

private:
    plintha::ScopedDiagnosticsLog diagnostics_;
};

TEST_F(UserDefaultsFormatMigrationTest, LeavesAnAbsentOrCurrentSettingAlone) {
    UserDefaultsFormatMigration::migrateActivityPubVisibility();
    EXPECT_FALSE(defaults->contains("activityPubVisibility"));

    // "nonsense" names no visibility and still survives, because validation applies only to data;
    // text and booleans make the migration return before decoding.
    for (const auto& current : {DefaultsValue("private"), DefaultsValue("nonsense"), DefaultsValue(true)}) {
        defaults->set("activityPubVisibility", current);
        UserDefaultsFormatMigration::migrateActivityPubVisibility();
        EXPECT_EQ(defaults->value("activityPubVisibility"), current);
    }
    EXPECT_THAT(systemLog(), IsEmpty());
    EXPECT_THAT(diagnosticsLog(), IsEmpty());
}

TEST_F(UserDefaultsFormatMigrationTest, TurnsEncodedVisibilitiesIntoTheirRawValues) {
    for (const std::string visibility : {"public", "unlisted", "private", "direct"}) {
        // The added quotes make the bytes a JSON string: public is stored as the eight bytes
        // "public", quotes included.
        defaults->set("activityPubVisibility", encoded("\"" + visibility + "\""));

        UserDefaultsFormatMigration::migrateActivityPubVisibility();
        // The second run meets plain text and must neither change nor log anything; that is why
        // four visibilities migrated twice leave four lines in the final count.
        UserDefaultsFormatMigration::migrateActivityPubVisibility();

        EXPECT_EQ(defaults->stringValue("activityPubVisibility"), visibility);
        const auto line = "Migrated activityPubVisibility from Data to String: " + visibility;
        EXPECT_EQ(systemLog().back(), std::pair(SystemLogLevel::info, line));
        EXPECT_EQ(diagnosticsLog().back(), line);
    }
    EXPECT_EQ(systemLog().size(), 4u);
}

TEST_F(UserDefaultsFormatMigrationTest, RemovesAnEncodedValueThatNamesNoVisibility) {
    // These fail at different stages: "not json" does not parse, 42 and the array parse but are
    // not strings, and "followers" and "Direct" are strings that match no raw value, the latter
    // because case matters.
    for (const auto* stale : {"\"followers\"", "not json", "42", "[\"direct\"]", "\"Direct\"", ""}) {
        defaults->set("activityPubVisibility", encoded(stale));

        UserDefaultsFormatMigration::migrateActivityPubVisibility();

        EXPECT_FALSE(defaults->contains("activityPubVisibility")) << stale;
        EXPECT_EQ(systemLog().back(), std::pair(SystemLogLevel::error,
                                                std::string("Could not decode legacy activityPubVisibility, "
                                                            "removing stale value")));
        // The same warning looks different in each record: error level with the bare message in
        // the system log, a leading marker in the diagnostics text.
        EXPECT_EQ(diagnosticsLog().back(),
                  "🟡 Could not decode legacy activityPubVisibility, removing stale value");
    }
}

} // namespace
} // namespace orvell
