/*
 * Checks the JSON helpers in both directions: values to text through an encoder or straight from a
 * map, and single fields read back out of a parsed object. The two encoding paths treat bad text
 * differently, as toJSON catches the exception and logs it while toJSONString lets it through.
 * Decoding a field answers with the given default instead.
 */
#include "plintha/coding/CodableExtensions.h"
#include "plintha/coding/DictionaryExtensions.h"
#include "plintha/coding/EncodingExtensions.h"

#include "platform/log/CapturingSystemLog.h"

#include <gtest/gtest.h>

namespace plintha {
namespace {

struct Listen {
    std::string title;
    int plays = 0;
};

void to_json(nlohmann::json& json, const Listen& listen) {
    json = {{"title", listen.title}, {"plays", listen.plays}};
}

TEST(CodableExtensionsTest, EncodesInTheEncodersFormattingAndKeepsAGivenOne) {
    JSONEncoder encoder;

    // The library keeps object keys sorted, so "plays" comes before "title" although to_json lists
    // the title first.
    EXPECT_EQ(toJSON(Listen{"Hyperballad", 3}, encoder), R"({"plays":3,"title":"Hyperballad"})");
    EXPECT_EQ(toJSON(Listen{"Hyperballad", 3}, encoder, JSONOutputFormatting::prettyPrinted),
              "{\n  \"plays\": 3,\n  \"title\": \"Hyperballad\"\n}");
    EXPECT_EQ(encoder.outputFormatting, JSONOutputFormatting::prettyPrinted);
    EXPECT_EQ(toJSON(Listen{"Jóga", 1}, encoder), "{\n  \"plays\": 1,\n  \"title\": \"Jóga\"\n}");
}

TEST(CodableExtensionsTest, AFailureGivesNothingAndGoesOnlyToTheSystemLog) {
    platform::ScopedCapturingSystemLog log;
    JSONEncoder encoder;

    // The byte FF occurs in no valid UTF-8, so dump() throws and toJSON turns that into an empty
    // optional.
    EXPECT_EQ(toJSON(Listen{"broken \xFF text", 1}, encoder), std::nullopt);

    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, platform::SystemLogLevel::error);
    EXPECT_EQ(entries[0].subsystem, "co.tavrin.Orvell");
    EXPECT_EQ(entries[0].category, "CodableExtensions");
    EXPECT_TRUE(entries[0].message.starts_with("Error encoding to JSON: ")) << entries[0].message;
}

TEST(DictionaryExtensionsTest, ToJSONStringIsPrettyPrintedAndThrowsForBadText) {
    EXPECT_EQ(toJSONString({{"artist", "Björk"}, {"year", 1997}}),
              "{\n  \"artist\": \"Björk\",\n  \"year\": 1997\n}");
    EXPECT_EQ(toJSONString({}), "{}");
    // C3 opens a two-byte sequence that the text ends without completing.
    EXPECT_THROW(toJSONString({{"artist", "\xC3"}}), nlohmann::json::type_error);
}

TEST(EncodingExtensionsTest, DecodeFallsBackToTheDefaultInsteadOfFailing) {
    const auto container =
        nlohmann::json::parse(R"({"plays": 4, "title": "Jóga", "album": null, "year": "1997"})");

    EXPECT_EQ(decode(container, "plays", 0), 4);
    EXPECT_EQ(decode<std::string>(container, "title", ""), "Jóga");
    EXPECT_EQ(decode<std::string>(container, "album", "none"), "none");
    EXPECT_EQ(decode<std::string>(container, "missing", "none"), "none");
    // The year is a string, so reading it as an int throws inside decode, which gives -1.
    EXPECT_EQ(decode(container, "year", -1), -1);
    EXPECT_EQ(decode(nlohmann::json::array({1, 2}), "plays", -1), -1);
}

} // namespace
} // namespace plintha
