/*
 * Pins down the location, text and error flag that the two entry factories produce. Locations run
 * as a parameterized suite over several shapes of path, while texts and flags are compared in
 * plain tests. One fixed time serves them all, so no result depends on the clock.
 */
#include "plintha/diagnosing/DiagnosticsLogEntry.h"

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>

namespace plintha {
namespace {

const platform::Date someTime{std::chrono::seconds(1'700'000'000)};

struct LocationCase {
    std::string file;
    unsigned line;
    std::string location;

    // GoogleTest prints a parameter with this operator; without it a failure would show the raw
    // bytes of the struct instead of the path.
    friend std::ostream& operator<<(std::ostream& stream, const LocationCase& example) {
        return stream << example.file;
    }
};

class DiagnosticsLogEntryLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(DiagnosticsLogEntryLocation, IsTheFilesLastComponentAndTheLine) {
    const auto& example = GetParam();
    EXPECT_EQ(DiagnosticsLogEntry::message(someTime, "text", example.file, example.line).location,
              example.location);
}

// Covers a name without an extension, a path without a folder and a path that ends in a slash.
INSTANTIATE_TEST_SUITE_P(Files, DiagnosticsLogEntryLocation,
                         testing::Values(LocationCase{"/work/src/core/Thing", 12, "Thing:L12"},
                                         LocationCase{"Thing.cpp", 7, "Thing.cpp:L7"},
                                         LocationCase{"/trailing/", 1, ":L1"}));

TEST(DiagnosticsLogEntry, MessageKeepsItsTimeAndIsNoError) {
    const auto entry = DiagnosticsLogEntry::message(someTime, "Hello", "a/b.cpp", 3);
    EXPECT_EQ(entry.time, someTime);
    EXPECT_EQ(entry.text, "Hello");
    EXPECT_FALSE(entry.isError);
}

TEST(DiagnosticsLogEntry, ErrorTextNamesTheErrorAndItsDescription) {
    const std::runtime_error error("disk full");
    // A marker inside the description stays where it is; the flag of an error entry does not
    // depend on it.
    EXPECT_EQ(DiagnosticsLogEntry::error(someTime, error, "🔴 Failed to save", "x.cpp", 1).text,
              "ERROR: std::runtime_error | disk full | 🔴 Failed to save");
    // An empty description and none at all give different texts: the first keeps the trailing
    // separator.
    EXPECT_EQ(DiagnosticsLogEntry::error(someTime, error, "", "x.cpp", 1).text,
              "ERROR: std::runtime_error | disk full | ");
    EXPECT_EQ(DiagnosticsLogEntry::error(someTime, error, std::nullopt, "x.cpp", 1).text,
              "ERROR: std::runtime_error | disk full");
    EXPECT_TRUE(DiagnosticsLogEntry::error(someTime, error, std::nullopt, "x.cpp", 1).isError);
}

TEST(DiagnosticsLogEntry, TextStaysPlainForTheLogFile) {
    EXPECT_EQ(DiagnosticsLogEntry::message(someTime, "<b>Tom & \"Jerry's\"</b>", "x.cpp", 1).text,
              "<b>Tom & \"Jerry's\"</b>");
    const std::runtime_error error("<script>");
    EXPECT_EQ(DiagnosticsLogEntry::error(someTime, error, "<i>", "x.cpp", 1).text,
              "ERROR: std::runtime_error | <script> | <i>");
}

TEST(DiagnosticsLogEntry, AMessageWithTheErrorMarkerIsAnErrorLine) {
    EXPECT_TRUE(DiagnosticsLogEntry::message(someTime, "🔴 Request failed", "x.cpp", 1).isError);
    EXPECT_FALSE(DiagnosticsLogEntry::message(someTime, "🟡 Slow answer", "x.cpp", 1).isError);
    // The marker counts only at the very start, so a message quoting a title that contains it is
    // no error.
    EXPECT_FALSE(DiagnosticsLogEntry::message(someTime, "Saw 🔴 in a title", "x.cpp", 1).isError);
}

} // namespace
} // namespace plintha
