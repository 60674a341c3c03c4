/*
 * Checks intent files in memory and on disk, including the names and texts that are refused. Tests
 * that write a file remove its folder themselves, as callers have to.
 */
#include "plintha/appintents/IntentFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace plintha {
namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

TEST(IntentFileTest, BytesKeepTheirNameOrGetTheDefaultOne) {
    const std::vector<std::uint8_t> bytes{1, 2};
    EXPECT_EQ(toIntentFile(bytes, "text/csv"), (IntentFile{bytes, "text/csv", "intent-data"}));
    EXPECT_EQ(toIntentFile(bytes, "text/csv", "tracks.csv"), (IntentFile{bytes, "text/csv", "tracks.csv"}));
}

TEST(IntentFileTest, WritesTheMapAsCompactJsonIntoAFolderOfItsOwn) {
    const auto first = toIntentFile({{"title", "Jóga"}, {"plays", 2}});
    const auto second = toIntentFile({{"title", "Hunter"}}, "track.json");

    EXPECT_EQ(first.filename(), "intent-data");
    // The keys come out sorted, not in the order given, and "ó" stays as UTF-8 without an escape.
    EXPECT_EQ(contents(first), R"({"plays":2,"title":"Jóga"})");
    EXPECT_EQ(second.filename(), "track.json");
    EXPECT_EQ(contents(second), R"({"title":"Hunter"})");
    // Two calls never share a folder, so equal file names cannot collide.
    EXPECT_NE(first.parent_path(), second.parent_path());

    std::filesystem::remove_all(first.parent_path());
    std::filesystem::remove_all(second.parent_path());
}

TEST(IntentFileTest, RefusesNamesThatLeaveItsFolderAndTextThatIsNotUtf8) {
    // These cover a step upwards, a subfolder, an absolute path and the two dot names.
    for (const auto* name : {"../escape.json", "sub/track.json", "/tmp/track.json", "..", "."}) {
        EXPECT_THROW(toIntentFile({{"a", 1}}, name), std::invalid_argument) << name;
    }
    // The byte 0xFF occurs nowhere in valid UTF-8, so encoding throws before a folder is made.
    EXPECT_THROW(toIntentFile({{"a", "\xFF"}}), nlohmann::json::type_error);
}

} // namespace
} // namespace plintha
