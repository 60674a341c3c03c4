/*
 * Checks that the live client hands a URL on unchanged and returns the opener's answer, and that
 * the test value reports its name and answers false.
 */
#include "core/clients/OpenURLClient.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/desktop/UrlOpener.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

TEST(OpenURLClientTest, LiveHandsTheURLToTheDesktopOpenerAndReturnsItsAnswer) {
    std::vector<std::string> opened;
    // The scope has to outlive both calls below, because the client looks the opener up when it is
    // called. The stub accepts "https:" only, so one call answers true and the other false.
    platform::DependencyScope desktop([&](platform::DependencyValues& values) {
        values.set<plintha::UrlOpenerKey>([&](const std::string& url) {
            opened.push_back(url);
            return url.starts_with("https:");
        });
    });
    const auto client = OpenURLClientKey::liveValue();

    EXPECT_TRUE(client.open("https://www.last.fm/music/Artist"));
    EXPECT_FALSE(client.open("nothing-handles-this:x"));
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://www.last.fm/music/Artist", "nothing-handles-this:x"}));
}

TEST(OpenURLClientTest, TestValueReportsOncePerCallAndAnswersFalse) {
    const auto client = OpenURLClientKey::testValue();
    // The outer macro demands exactly one non-fatal failure containing the name, so a wrong answer
    // from the inner check would add a second and fail the test.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(client.open("https://example.com")), "openURLClient.open");
}

} // namespace
} // namespace orvell
