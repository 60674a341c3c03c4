/*
 * Runs the logger on real files in temporary folders and checks the order of entries, the
 * hand-over between runs and the trimming. Each test declares its folder before the logger, so the
 * logger's writer has stopped before the folder object is destroyed. entries() doubles as the way
 * to wait for the background thread, since it returns after the queued entries are written.
 */
#include "plintha/diagnosing/DiagnosticsLogger.h"

#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace plintha {
namespace {

// Whole seconds pass unchanged through the milliseconds in the file, so entries can be compared
// for equality.
const platform::Date someTime{std::chrono::seconds(1'700'000'000)};

TEST(DiagnosticsLogger, KeepsEntriesInTheOrderRecorded) {
    const platform::TemporaryDirectory folder;
    // The "logs" folder does not exist yet, so setup() has to create it.
    DiagnosticsLogger logger(folder.path() / "logs" / "diagnostics.log");
    logger.setup();
    logger.record(DiagnosticsLogEntry::message(someTime, "first", "a.cpp", 1));
    logger.record(DiagnosticsLogEntry::error(someTime, std::runtime_error("x"), "second", "b.cpp", 2));

    const auto entries = logger.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], DiagnosticsLogEntry::message(someTime, "first", "a.cpp", 1));
    EXPECT_EQ(entries[1],
              DiagnosticsLogEntry::error(someTime, std::runtime_error("x"), "second", "b.cpp", 2));
}

TEST(DiagnosticsLogger, StartsEachRunEmptyAndKeepsThePreviousRunsLogBesideIt) {
    const platform::TemporaryDirectory folder;
    const auto file = folder.path() / "diagnostics.log";
    const auto previous = folder.path() / "diagnostics.previous.log";
    std::ofstream(previous) << R"({"time":0,"location":"older.cpp:L1","text":"two runs ago","error":false})"
                            << '\n';
    // The run before ended without a chance to close its log: a kill leaves a line half written.
    std::ofstream(file) << R"({"time":0,"location":"old.cpp:L1","text":"last run","error":false})" << '\n'
                        << R"({"time":0,"loca)";
    DiagnosticsLogger logger(file);
    EXPECT_EQ(logger.previousFile(), previous);
    // Dropped, because setup() has not run. entries() is empty as well, although the file already
    // holds the last run's line.
    logger.record(DiagnosticsLogEntry::message(someTime, "too early", "a.cpp", 1));
    EXPECT_TRUE(logger.entries().empty());

    logger.setup();
    logger.record(DiagnosticsLogEntry::message(someTime, "now", "a.cpp", 1));
    // If this second call started over, "now" would move to the previous log and the checks below
    // would fail.
    logger.setup();

    const auto entries = logger.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "now");
    const auto previousEntries = logger.previousEntries();
    // One entry remains: the half-written line is skipped, and the log from two runs ago has been
    // replaced.
    ASSERT_EQ(previousEntries.size(), 1u);
    EXPECT_EQ(previousEntries[0].text, "last run");
}

TEST(DiagnosticsLogger, AFirstRunHasNoPreviousLog) {
    const platform::TemporaryDirectory folder;
    DiagnosticsLogger logger(folder.path() / "diagnostics.log");
    logger.setup();
    EXPECT_TRUE(logger.previousEntries().empty());
    EXPECT_FALSE(std::filesystem::exists(logger.previousFile()));
}

TEST(DiagnosticsLogger, DropsTheOldestEntriesPastItsSizeLimit) {
    const platform::TemporaryDirectory folder;
    const auto file = folder.path() / "diagnostics.log";
    // A line takes about 76 bytes, so a hundred come to roughly 7600 and the log is trimmed
    // several times.
    DiagnosticsLogger logger(file, 2000);
    logger.setup();
    for (int line = 0; line < 100; ++line) {
        logger.record(DiagnosticsLogEntry::message(someTime, "line " + std::to_string(line), "a.cpp", 1));
        // One entry at a time, so every write is a batch of its own.
        logger.entries();
    }

    const auto entries = logger.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_LT(entries.size(), 100u);
    EXPECT_EQ(entries.back().text, "line 99");
    EXPECT_EQ(entries.front().text, "line " + std::to_string(100 - entries.size()));
    EXPECT_LE(std::filesystem::file_size(file), 2000u);

    // Trimming closes and reopens the stream, so a later entry shows that writing goes on.
    logger.record(DiagnosticsLogEntry::message(someTime, "after trimming", "a.cpp", 1));
    EXPECT_EQ(logger.entries().back().text, "after trimming");
}

} // namespace
} // namespace plintha
