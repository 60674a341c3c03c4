/*
 * Runs the same checks over the Apple Music and Deezer channels, which both offer a link and
 * nothing else. A table supplies for each channel a factory, a way to put a link on a listen and
 * the expected labels, and each test loops over that table. The fixture's environment records
 * opened addresses, pasteboard texts and log entries. Because one environment serves the whole
 * loop, the expectations after a loop cover both channels together, in table order.
 */
#include "core/channels/applemusic/AppleMusicChannel.h"
#include "core/channels/deezer/DeezerChannel.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/SampleListens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One link channel with the listen that carries its link.
struct LinkChannelCase {
    std::string name;
    std::function<std::shared_ptr<const OutputChannel>()> make;
    // Passing no link gives the same listen without one, which is how the tests reach the
    // unavailable state.
    std::function<TrackWithContext(std::optional<std::string> link)> listen;
    std::string openLabel;
    std::string copyLabel;
};

std::vector<LinkChannelCase> linkChannels() {
    return {
        {"Apple Music",
         [] { return std::make_shared<const AppleMusicChannel>(ChannelInstanceID{"appleMusic"}, "Apple Music"); },
         [](std::optional<std::string> link) {
             // Apple Music reads its link from the track itself, so no enrichment is needed.
             auto listen = sampleListen();
             listen.track.appleMusicURL = std::move(link);
             return listen;
         },
         "Show track in Apple Music", "Copy Apple Music track link"},
        {"Deezer", [] { return std::make_shared<const DeezerChannel>(ChannelInstanceID{"deezer"}, "Deezer"); },
         [](std::optional<std::string> link) {
             // Deezer's link comes from an enrichment. Its status is deliberately failed here
             // while the link varies, so the tests show that availability follows the link and not
             // the status.
             return withEnrichments(sampleListen(),
                                    {sampleEnrichment(ChannelType::deezer, std::move(link), std::nullopt,
                                                      ServiceEnrichmentStatus::failed)});
         },
         "Show track in Deezer", "Copy Deezer track link"},
    };
}

class LinkChannelTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so recordings from one test don't reach the
    // next.
    ChannelTestEnvironment environment;
};

TEST_F(LinkChannelTest, theLinkChannelsAreConfiguredWithoutAnyAccount) {
    EXPECT_TRUE(AppleMusicChannel::isTypeConfigured());
    EXPECT_TRUE(DeezerChannel::isTypeConfigured());
    for (const auto& link : linkChannels()) {
        const auto channel = link.make();
        EXPECT_TRUE(channel->isConfigured()) << link.name;
        EXPECT_TRUE(channel->config().empty()) << link.name;
    }
}

TEST_F(LinkChannelTest, theActionsOpenAndCopyTheLinkWhenTheTrackHasOne) {
    const std::string page = "https://music.example/track/1";
    for (const auto& link : linkChannels()) {
        const auto actions = link.make()->trackActions();
        // An assertion that stops the test, because the indexing below would run past the end of a
        // shorter list.
        ASSERT_EQ(actions.size(), 2u) << link.name;
        const auto& open = actions[0];
        const auto& copy = actions[1];
        EXPECT_EQ(open.id, "open");
        EXPECT_EQ(copy.id, "copyLink");
        EXPECT_EQ(open.label(sampleListen()), link.openLabel);
        EXPECT_EQ(copy.label(sampleListen()), link.copyLabel);
        EXPECT_FALSE(open.isAvailable(link.listen(std::nullopt))) << link.name;
        EXPECT_FALSE(copy.isAvailable(link.listen(std::nullopt))) << link.name;
        // Opening is a single step, while copying is a submenu whose entries are performed one by
        // one below.
        EXPECT_TRUE(open.subActions.empty());
        ASSERT_EQ(copy.subActions.size(), 2u);
        EXPECT_EQ(copy.subActions[0].id, "copyPlainURL");
        EXPECT_EQ(copy.subActions[1].id, "copyMarkdown");

        auto listen = link.listen(page);
        listen.track.title = "Tear]drop";
        EXPECT_TRUE(open.isAvailable(listen));
        EXPECT_TRUE(copy.isEnabled(listen));
        open.perform(listen, {});
        copy.subActions[0].perform(listen, {});
        copy.subActions[1].perform(listen, {});
        // Without a link nothing happens.
        open.perform(link.listen(std::nullopt), {});
        // These calls skip the availability check on purpose: an action must tolerate a missing
        // link even when it is performed anyway.
        copy.subActions[1].perform(link.listen(std::nullopt), {});
    }
    // One opening for each of the two channels. The calls without a link would show up here as
    // additional entries.
    EXPECT_THAT(environment.openedURLs(), ElementsAre(page, page));
    const auto markdown = "[Massive Attack - Tear]drop](" + page + ")";
    EXPECT_THAT(environment.pasteboardTexts(), ElementsAre(page, markdown, page, markdown));
}

TEST_F(LinkChannelTest, aLinkThatIsNoWebAddressIsNeverHandedToTheDesktop) {
    for (const auto& link : linkChannels()) {
        for (const auto* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "not a url"}) {
            link.make()->trackActions().at(0).perform(link.listen(url), {});
        }
        // An upper-case scheme still counts as a web address, and the address is handed over
        // exactly as written.
        link.make()->trackActions().at(0).perform(link.listen("HTTPS://music.example/x"), {});
    }
    EXPECT_THAT(environment.openedURLs(), ElementsAre("HTTPS://music.example/x", "HTTPS://music.example/x"));
    // Four refused addresses for each of two channels give 4 x 2 = 8 logged errors, so a refusal
    // must be logged once and not silently dropped.
    EXPECT_EQ(environment.logged("ChannelTrackActions", platform::SystemLogLevel::error).size(), 8u);
}

// The listen does carry a link, so the empty recordings at the end show that these operations
// ignore it, not that there was nothing to act on.
TEST_F(LinkChannelTest, everyOtherOperationDoesNothing) {
    for (const auto& link : linkChannels()) {
        const auto channel = link.make();
        const auto listen = link.listen("https://music.example/track/1");
        EXPECT_NO_THROW(channel->write(listen, {}));
        EXPECT_NO_THROW(channel->updateNowPlaying(listen, {}));
        EXPECT_NO_THROW(channel->like(listen, {}));
        EXPECT_NO_THROW(channel->unlike(listen, {}));
        EXPECT_NO_THROW(channel->deleteListen(listen, {}));
    }
    EXPECT_THAT(environment.openedURLs(), IsEmpty());
    EXPECT_THAT(environment.pasteboardTexts(), IsEmpty());
}

} // namespace
} // namespace orvell
