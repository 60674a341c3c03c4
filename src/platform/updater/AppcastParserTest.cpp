/*
 * Feeds small RSS documents to AppcastParser::parse as strings and checks the items that come
 * back. The tests go from one fully filled item, through a feed whose items each lack or restrict
 * something, to input that has to throw AppcastError and dates at the edge of the representable
 * range. A feed that is unusable as a whole throws, an item without a version is left out, and an
 * unreadable date only empties that one field.
 */
#include "platform/updater/AppcastParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono;

// The compatibility flags of each item are judged against these two versions, so the version
// numbers in the feeds below are picked to lie just above or below them.
const AppcastHost host{.applicationVersion = "200", .systemVersion = "6.1.0"};

// The namespace is bound to sp instead of the usual sparkle, so the parser has to go by the
// namespace and not by the literal prefix.
TEST(AppcastParserTest, ReadsEveryFieldOfAnItemUnderAnyPrefixOfTheNamespace) {
    const auto appcast = AppcastParser::parse(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sp="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Orvell</title>
<item>
  <title>Version 2.1</title>
  <pubDate>Sat, 26 Jul 2014 15:20:11 +0200</pubDate>
  <sp:version>210</sp:version>
  <sp:shortVersionString>2.1</sp:shortVersionString>
  <sp:channel>beta</sp:channel>
  <sp:minimumSystemVersion>5.10</sp:minimumSystemVersion>
  <sp:maximumSystemVersion>7.0</sp:maximumSystemVersion>
  <sp:criticalUpdate/>
  <sp:releaseNotesLink>https://example.com/notes</sp:releaseNotesLink>
  <description sp:format="markdown"><![CDATA[# Fixes]]></description>
  <link>https://example.com/info</link>
  <enclosure url="https://example.com/orvell-2.1.tar.gz" length="10" type="application/octet-stream"/>
</item>
</channel></rss>)",
                                              host);
    ASSERT_EQ(appcast.items.size(), 1u);
    const auto& item = appcast.items[0];
    EXPECT_EQ(item.versionString, "210");
    EXPECT_EQ(item.displayVersionString, "2.1");
    // The offset is taken off to reach UTC: 15:20:11 +0200 is 13:20:11.
    EXPECT_EQ(item.date, sys_days(2014y / July / 26) + 13h + 20min + 11s);
    EXPECT_EQ(item.itemDescription, "# Fixes");
    EXPECT_EQ(item.itemDescriptionFormat, "markdown");
    EXPECT_EQ(item.releaseNotesURL, "https://example.com/notes");
    EXPECT_EQ(item.fileURL, "https://example.com/orvell-2.1.tar.gz");
    EXPECT_EQ(item.infoURL, "https://example.com/info");
    EXPECT_TRUE(item.isCriticalUpdate);
    // An item with both a link and an enclosure has something to download, so it is not
    // information only.
    EXPECT_FALSE(item.isInformationOnlyUpdate);
    EXPECT_EQ(item.channel, "beta");
    EXPECT_TRUE(item.minimumOperatingSystemVersionIsOK);
    EXPECT_TRUE(item.maximumOperatingSystemVersionIsOK);
    EXPECT_TRUE(item.minimumUpdateVersionIsOK);
}

TEST(AppcastParserTest, TakesTheVersionFromTheEnclosureAndJudgesCompatibility) {
    const auto appcast = AppcastParser::parse(
        R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><enclosure url="https://e/a" sparkle:version="300" sparkle:shortVersionString="3.0"/>
  <sparkle:minimumSystemVersion>6.2</sparkle:minimumSystemVersion></item>
<item><sparkle:version>301</sparkle:version><sparkle:maximumSystemVersion>6.0</sparkle:maximumSystemVersion></item>
<item><sparkle:version>302</sparkle:version><sparkle:minimumAutoupdateVersion>250</sparkle:minimumAutoupdateVersion></item>
<item><sparkle:version>303</sparkle:version><link>https://e/info</link></item>
<item><title>no version</title></item>
<item><sparkle:version>304</sparkle:version><pubDate>yesterday</pubDate><description></description></item>
</channel></rss>)",
        host);
    // Six items go in and five come out: the one without any version is dropped, which moves
    // version 304 to index 4.
    ASSERT_EQ(appcast.items.size(), 5u);
    EXPECT_EQ(appcast.items[0].versionString, "300");
    EXPECT_EQ(appcast.items[0].displayVersionString, "3.0");
    // The item asks for at least 6.2 and the host runs 6.1.0; the next one allows at most 6.0.
    // Such items stay in the list with a flag set to false.
    EXPECT_FALSE(appcast.items[0].minimumOperatingSystemVersionIsOK);
    EXPECT_FALSE(appcast.items[1].maximumOperatingSystemVersionIsOK);
    // With no short version string given, the display version falls back to the version itself.
    EXPECT_EQ(appcast.items[1].displayVersionString, "301");
    // The item needs at least version 250 to update from, and the host application is at 200.
    EXPECT_FALSE(appcast.items[2].minimumUpdateVersionIsOK);
    EXPECT_TRUE(appcast.items[3].isInformationOnlyUpdate);
    EXPECT_EQ(appcast.items[4].date, std::nullopt);
    EXPECT_EQ(appcast.items[4].itemDescription, "");
}

TEST(AppcastParserTest, RefusesWhatIsNotAFeed) {
    EXPECT_THROW(AppcastParser::parse("<rss><channel>", host), AppcastError);
    EXPECT_THROW(AppcastParser::parse("<html><body/></html>", host), AppcastError);
    EXPECT_THROW(AppcastParser::parse("", host), AppcastError);
    // Well-formed apart from its size: the tags add 30 bytes to a filling that already uses up the
    // whole limit.
    const std::string huge =
        "<rss><channel>" + std::string(AppcastParser::maxFeedBytes, ' ') + "</channel></rss>";
    EXPECT_THROW(AppcastParser::parse(huge, host), AppcastError);
    // A channel without items is still a feed, so it gives an empty list and no exception.
    EXPECT_TRUE(AppcastParser::parse("<rss><channel/></rss>", host).items.empty());
}

TEST(AppcastParserTest, ADateOutsideWhatADateHoldsReadsAsNoDate) {
    struct Case {
        std::string pubDate;
        std::optional<Date> date;
    };
    // The bounds are those of a signed 64-bit count of nanoseconds around 1970, and the first two
    // rows are the last and first whole seconds inside them. 23:00:00 -0100 looks in range but is
    // midnight UTC on 12 April, so the range has to be judged after the offset is applied. The
    // year 67536 would wrap to 2000 in 16 bits.
    const std::vector<Case> cases{
        {"Sat, 11 Apr 2262 23:47:16 GMT", sys_days(2262y / April / 11) + 23h + 47min + 16s},
        {"Tue, 21 Sep 1677 00:12:44 GMT", sys_days(1677y / September / 21) + 12min + 44s},
        {"Sat, 11 Apr 2262 23:47:17 GMT", std::nullopt},
        {"Sat, 11 Apr 2262 23:00:00 -0100", std::nullopt},
        {"Tue, 21 Sep 1677 00:12:43 GMT", std::nullopt},
        {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},
        {"Mon, 01 Jan 0001 00:00:00 GMT", std::nullopt},
        {"01 Jan 0 00:00:00 GMT", std::nullopt},
        {"01 Jan -2000 00:00:00 GMT", std::nullopt},
        {"01 Jan 67536 00:00:00 GMT", std::nullopt},
        {"01 Jan 2147483647 00:00:00 GMT", std::nullopt},
    };
    for (const auto& [pubDate, date] : cases) {
        SCOPED_TRACE(pubDate);
        const auto appcast =
            AppcastParser::parse("<rss><channel><item><sparkle:version>1</sparkle:version><pubDate>" +
                                     pubDate + "</pubDate></item></channel></rss>",
                                 host);
        // The item has to survive its bad date; only the date is lost.
        ASSERT_EQ(appcast.items.size(), 1u);
        EXPECT_EQ(appcast.items[0].date, date);
    }
}

} // namespace
} // namespace platform
