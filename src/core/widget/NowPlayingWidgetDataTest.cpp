/*
 * Checks the record's JSON from both sides: hand-written text goes through decoded(), and what
 * encoded() gives is parsed again so that single keys can be looked at. Texts that must give no
 * record follow, among them times too far away to be held. A last test covers the suite name under
 * which the application and the widget meet.
 */
#include "core/widget/NowPlayingWidgetData.h"

#include "core/widget/SharedSuite.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace orvell::testing {
namespace {

using namespace std::chrono_literals;

// 2001-01-01 00:00:00 UTC, where the stored seconds count from.
const platform::Date referenceDate{978'307'200s};
// Upper case, as toString() and encoded() give it; the full record below supplies the same
// identifier in lower case.
constexpr auto trackText = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

std::optional<NowPlayingWidgetData> decode(const std::string& text) {
    return NowPlayingWidgetData::decoded(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Parses the written bytes again, so the checks see keys and values and do not depend on key order
// or spacing.
nlohmann::json json(const NowPlayingWidgetData& record) {
    const auto bytes = record.encoded();
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

// The key somethingNew belongs to no field and must not spoil the record.
TEST(NowPlayingWidgetDataTest, AFullRecordReadsFromTheStoredForm) {
    const auto record = decode(R"({"title":"Windowlicker","artist":"Aphex Twin","artworkData":"iVBORw==",
        "releaseYear":1999,"albumTitle":"Windowlicker EP","recognizedAt":12.5,
        "trackID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","somethingNew":true})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, "Windowlicker");
    EXPECT_EQ(record->artist, "Aphex Twin");
    // The escape ends at P, which is no hex digit, so four raw bytes are expected here, not their
    // Base64 text.
    EXPECT_EQ(record->artworkData, std::string("\x89PNG"));
    EXPECT_EQ(record->releaseYear, 1999);
    EXPECT_EQ(record->albumTitle, "Windowlicker EP");
    EXPECT_EQ(record->recognizedAt, referenceDate + 12500ms);
    EXPECT_EQ(record->trackID.toString(), trackText);
    // Written back, the identifier is upper case and the date counts from 2001 again.
    EXPECT_EQ(json(*record)["trackID"], trackText);
    EXPECT_EQ(json(*record)["recognizedAt"], 12.5);
    EXPECT_EQ(json(*record)["artworkData"], "iVBORw==");
}

TEST(NowPlayingWidgetDataTest, AbsentOptionalFieldsHaveNoKeyAndNullReadsAsAbsent) {
    const auto record = decode(R"({"title":"T","artist":"A","releaseYear":null,"albumTitle":null,
        "recognizedAt":0,"trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->artworkData, std::nullopt);
    EXPECT_EQ(record->releaseYear, std::nullopt);
    EXPECT_EQ(record->albumTitle, std::nullopt);
    EXPECT_EQ(record->recognizedAt, referenceDate);
    const auto written = json(*record);
    // title, artist, recognizedAt and trackID remain; an absent field written as null would raise
    // the count.
    EXPECT_EQ(written.size(), 4u) << written.dump();
    EXPECT_EQ(decode(written.dump()), record);
}

TEST(NowPlayingWidgetDataTest, TimesNearTheEdgeOfTheClocksRangeStillRead) {
    // The first lies 8.0e9 s after 1970 (7,021,692,800 s after 2001), the second 8.0e9 s before
    // 2001. Both are whole numbers that to_string prints exactly, so the time read back is
    // compared without a tolerance.
    for (const double seconds : {8.0e9 - 978'307'200.0, -8.0e9}) {
        const auto text = R"({"title":"T","artist":"A","recognizedAt":)" + std::to_string(seconds) +
                          R"(,"trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})";
        const auto record = decode(text);
        ASSERT_TRUE(record) << text;
        EXPECT_EQ(json(*record)["recognizedAt"].get<double>(), seconds);
    }
}

TEST(NowPlayingWidgetDataTest, UnreadableDataIsNoRecord) {
    // Of the times, 8.3e9 s after 2001 is 9,278,307,200 s after 1970, more than the 9,223,372,036
    // s a signed 64-bit count of nanoseconds holds; -1e10 is past that as an offset, before any
    // shift to 1970. The last text lacks only its closing brace.
    for (
        const std::string text : {
            "",
            "[]",
            R"({"title":"T"})",
            R"({"title":"T","artist":"A","recognizedAt":1})",
            R"({"title":"T","artist":"A","trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
            R"({"title":"T","artist":"A","recognizedAt":"2024-01-01T00:00:00Z","trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
            R"({"title":"T","artist":"A","recognizedAt":1,"trackID":"nope"})",
            R"({"title":"T","artist":"A","recognizedAt":8.3e9,"trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
            R"({"title":"T","artist":"A","recognizedAt":-1e10,"trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
            R"({"title":"T","artist":"A","recognizedAt":1e300,"trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
            R"({"title":1,"artist":"A","recognizedAt":1,"trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
            R"({"title":"T","artist":"A","releaseYear":"1999","recognizedAt":1,"trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
            R"({"title":"T","artist":"A","artworkData":"not base64!","recognizedAt":1,"trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
            R"({"title":"T","artist":"A","recognizedAt":1,"trackID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")",
        }) {
        EXPECT_EQ(decode(text), std::nullopt) << text;
    }
}

// Only a suffix at the very end counts: ".widget" inside an identifier, or as the start of
// ".widgetry", stays.
TEST(SharedSuiteTest, TheWidgetAndTheApplicationReachTheSameSuite) {
    EXPECT_EQ(sharedSuiteName("co.tavrin.Orvell"), "group.co.tavrin.Orvell");
    EXPECT_EQ(sharedSuiteName("co.tavrin.Orvell.widget"), "group.co.tavrin.Orvell");
    EXPECT_EQ(sharedSuiteName("a.widget.b"), "group.a.widget.b");
    EXPECT_EQ(sharedSuiteName("co.tavrin.widgetry"), "group.co.tavrin.widgetry");
}

} // namespace
} // namespace orvell::testing
