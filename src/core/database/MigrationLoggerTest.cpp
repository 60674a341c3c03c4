/*
 * Follows migration log lines to both destinations while the test decides when diagnostics count
 * as ready. The fixture connects callbacks that read the ready flag and collect lines, and a
 * capturing system log records the rest. The logger's state is shared by the whole process, so the
 * fixture resets it before and after each test.
 */
#include "core/database/MigrationLogger.h"

#include "platform/log/CapturingSystemLog.h"

#include <gtest/gtest.h>

#include <source_location>
#include <string>
#include <vector>

namespace orvell {
namespace {

using platform::SystemLogEntry;
using platform::SystemLogLevel;

// Holds the compared parts of a source position, as std::source_location has no equality operator.
struct DiagnosticsLine {
    std::string message;
    std::string function;
    std::uint_least32_t line;
    friend bool operator==(const DiagnosticsLine&, const DiagnosticsLine&) = default;
};

class MigrationLoggerTest : public testing::Test {
protected:
    platform::ScopedCapturingSystemLog systemLog;
    bool ready = false;
    std::vector<DiagnosticsLine> diagnostics;

    void SetUp() override {
        MigrationLogger::resetForTesting();
        MigrationLogger::setDiagnosticsLog(
            {.isReady = [this] { return ready; },
             .log =
                 [this](std::string_view message, const std::source_location& location) {
                     diagnostics.push_back({std::string(message), location.function_name(), location.line()});
                 }});
    }
    // The callbacks capture this, and the logger's state outlives the fixture, so they must be
    // removed here.
    void TearDown() override { MigrationLogger::resetForTesting(); }

    // Logs from a known source position.
    DiagnosticsLine logHere(const std::string& message) {
        // Taken once and used for both the call and the expected line, so the two carry the same
        // position.
        const auto location = std::source_location::current();
        MigrationLogger::log(message, location);
        return {"[Migration] " + message, location.function_name(), location.line()};
    }

    static SystemLogEntry info(std::string message) {
        return {SystemLogLevel::info, "co.tavrin.Orvell", "Migrations", std::move(message)};
    }
};

TEST_F(MigrationLoggerTest, LinesBeforeDiagnosticsAreReadyWaitForTheFlush) {
    const auto first = logHere("v1: Creating initial tables");
    const auto second = logHere("v2: Removing publish_after column");
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_EQ(systemLog.entries(),
              (std::vector{info("v1: Creating initial tables"), info("v2: Removing publish_after column")}))
        << "the system log has them at once";

    // Setting the flag alone writes nothing; the kept lines move at the flush.
    ready = true;
    MigrationLogger::flush();
    EXPECT_EQ(diagnostics, (std::vector{first, second}));

    MigrationLogger::flush();
    EXPECT_EQ(diagnostics.size(), 2u) << "a second flush writes nothing";
}

TEST_F(MigrationLoggerTest, LinesAfterDiagnosticsAreReadyGoStraightThrough) {
    ready = true;
    // With diagnostics ready, the line arrives during the call, before any flush.
    const auto line = logHere("v27: Indexing channel_outbox.listen_id");
    EXPECT_EQ(diagnostics, std::vector{line});
    MigrationLogger::flush();
    EXPECT_EQ(diagnostics.size(), 1u) << "nothing was kept";
}

TEST_F(MigrationLoggerTest, EarlyFlushKeepsTheLinesAndSaysSo) {
    const auto line = logHere("v3: Adding recognized_at index");
    MigrationLogger::flush();
    EXPECT_TRUE(diagnostics.empty());
    // The last entry is compared because logHere() has already written an info entry.
    EXPECT_EQ(systemLog.entries().back(),
              (SystemLogEntry{SystemLogLevel::error, "co.tavrin.Orvell", "Migrations",
                              "flush() called before DiagnosticsManager.setup()"}));

    // The early flush must not have cleared the buffer, so the line still arrives now.
    ready = true;
    MigrationLogger::flush();
    EXPECT_EQ(diagnostics, std::vector{line});
}

} // namespace
} // namespace orvell
