/*
 * Runs parseJSON on a small struct with its own from_json. A good document fills the struct, and
 * the failing ones give the same error value and one log entry.
 */
#include "plintha/strings/ParseJSON.h"

#include "platform/log/CapturingSystemLog.h"

#include <gtest/gtest.h>

namespace plintha {
namespace {

struct Song {
    std::string title;
    int year = 0;
};

// at() throws for a missing key and get_to() for a wrong type; parseJSON catches both.
void from_json(const nlohmann::json& json, Song& song) {
    json.at("title").get_to(song.title);
    json.at("year").get_to(song.year);
}

TEST(ParseJSONTest, ReadsTheRequestedType) {
    const auto result = parseJSON<Song>(R"({"title": "Jóga", "year": 1997})");

    ASSERT_TRUE(std::holds_alternative<Song>(result));
    EXPECT_EQ(std::get<Song>(result).title, "Jóga");
    EXPECT_EQ(std::get<Song>(result).year, 1997);
}

TEST(ParseJSONTest, FailuresComeBackAsStringErrorAndGoToTheSystemLog) {
    // The missing brace and the empty text fail while parsing. The year given as a string is valid
    // JSON and fails only in from_json.
    for (const auto* text : {R"({"title": "Jóga")", R"({"title": "Jóga", "year": "1997"})", ""}) {
        platform::ScopedCapturingSystemLog log;

        const auto result = parseJSON<Song>(text);

        ASSERT_TRUE(std::holds_alternative<StringError>(result)) << text;
        EXPECT_EQ(std::get<StringError>(result), StringError(StringError::Case::unableToDecodeJSON));
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u) << text;
        EXPECT_EQ(entries[0].level, platform::SystemLogLevel::error);
        EXPECT_EQ(entries[0].subsystem, "co.tavrin.Orvell");
        EXPECT_EQ(entries[0].category, "StringExtensions");
        EXPECT_FALSE(entries[0].message.empty());
    }
}

} // namespace
} // namespace plintha
