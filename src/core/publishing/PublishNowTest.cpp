/*
 * Checks publishing a single listen on request: the call reaches the channel directly, and every
 * refusal or failure comes back to the caller as an exception. The tests add fake channels under
 * chosen identifiers, store a listen, call publishNow, and then look at the channel's writes, the
 * stored publications and the outbox. The last test goes through the client that forwards to the
 * service.
 */
#include "core/publishing/PublishNowError.h"
#include "core/publishing/PublishingService.h"

#include "core/persistence/PublishNowClient.h"
#include "core/publishing/testing/PublishingServiceFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvell {
namespace {

using platform::SystemLogLevel;
using testing::FakeServiceError;

// publishNowError() catches only PublishNowError; another exception passes through and fails the
// test. The error is returned by value, so it can be compared after the handler has ended.
class PublishNowTest : public testing::PublishingServiceTest {
protected:
    // Runs publishNow and returns the PublishNowError it throws.
    PublishNowError publishNowError(const platform::UUID& listenID, const std::string& instanceID) {
        try {
            service().publishNow(listenID, ChannelInstanceID{instanceID});
        } catch (const PublishNowError& error) {
            return error;
        }
        // Reached only when publishNow returned normally, which must not pass for a refusal.
        throw std::runtime_error("publishNow did not throw");
    }
};

TEST_F(PublishNowTest, PublishesTheListenStraightToTheChannelPastTheOutbox) {
    const auto channel = addChannel(ChannelType::maloja, "maloja");
    const auto listen = addListenSecondsAgo(1, 0);

    service().publishNow(listen.id, ChannelInstanceID{"maloja"});

    EXPECT_EQ(channel->writes(), std::vector{listen.id});
    // The publication is stored for this pair of listen and instance although no outbox entry was
    // made.
    EXPECT_TRUE(publications.fetch(listen.id, ChannelInstanceID{"maloja"}));
    EXPECT_TRUE(database.fetchAll<ChannelOutbox>().empty());
    EXPECT_TRUE(publishedListens().empty());
    EXPECT_TRUE(logged(SystemLogLevel::info,
                       "[" + listen.id.toString() + "] Manual publish to Channel maloja succeeded"));
}

TEST_F(PublishNowTest, SkipsAListenAlreadyPublishedToTheInstance) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    const auto listen = addListenSecondsAgo(1, 0);
    // Stored beforehand, as if an earlier publication had succeeded. publishNow must find it and
    // leave the channel alone.
    publications.store(listen.id, ChannelInstanceID{"lastfm"}, "scrobble-1", std::nullopt);

    service().publishNow(listen.id, ChannelInstanceID{"lastfm"});

    EXPECT_TRUE(channel->writes().empty());
    EXPECT_TRUE(
        logged(SystemLogLevel::info, "[" + listen.id.toString() +
                                         "] Manual publish to Channel lastfm skipped — publication already "
                                         "exists"));
}

TEST_F(PublishNowTest, PassesTheChannelsErrorOnUnchanged) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    const auto listen = addListenSecondsAgo(1, 0);
    // A rate limit is a failure that could be retried later, yet here it goes straight to the
    // caller and no outbox entry is left to retry it.
    channel->failNextWrite(FakeServiceError("Slow down", PublishFailureKind::rateLimited));

    EXPECT_THROW(service().publishNow(listen.id, ChannelInstanceID{"lastfm"}), FakeServiceError);
    EXPECT_TRUE(database.fetchAll<ChannelOutbox>().empty());
}

TEST_F(PublishNowTest, RefusesAnUnknownInstanceAndAListenThatIsNotStored) {
    addChannel(ChannelType::lastfm, "lastfm");
    const auto listen = addListenSecondsAgo(1, 0);

    // Only "lastfm" was added, so the instance is missing while the listen exists. The second half
    // turns this round: a known instance and a listen that was never stored.
    const auto unknownInstance = publishNowError(listen.id, "maloja");
    EXPECT_EQ(unknownInstance, PublishNowError(PublishNowError::InstanceNotFound{{"maloja"}}));
    EXPECT_STREQ(unknownInstance.what(), "This channel is no longer available.");
    EXPECT_EQ(unknownInstance.localizationKey(), "channel.publishNow.instanceUnavailable");

    const auto unknownListen = publishNowError(recordID(9), "lastfm");
    EXPECT_EQ(unknownListen, PublishNowError(PublishNowError::ListenNotFound{recordID(9)}));
    EXPECT_EQ(std::string(unknownListen.what()), "Listen " + recordID(9).toString() + " was not found.");
    // recordID(9) sets the first byte to AA and the last to 09, with zeros between, which gives
    // exactly this identifier.
    EXPECT_EQ(unknownListen.englishText(), "Listen AA000000-0000-0000-0000-000000000009 was not found.");
    EXPECT_EQ(unknownListen.localizationKey(), "channel.publishNow.listenNotFound");
}

// The switch is compared letter by letter: absent, "false" and "True" all refuse, and only "true"
// allows. It binds the bluesky and activitypub channels alone, so lastfm publishes without it and
// spotify even with "false".
TEST_F(PublishNowTest, PostingChannelsNeedAutoPostingEnabledExactly) {
    struct Case {
        ChannelType type;
        ChannelInstance::Configuration config;
        bool allowed;
    };
    const std::vector<Case> cases{
        {ChannelType::bluesky, {}, false},
        {ChannelType::bluesky, {{"autoPostEnabled", "false"}}, false},
        {ChannelType::activitypub, {{"autoPostEnabled", "True"}}, false},
        {ChannelType::activitypub, {{"autoPostEnabled", "true"}}, true},
        {ChannelType::bluesky, {{"autoPostEnabled", "true"}}, true},
        {ChannelType::lastfm, {}, true},
        {ChannelType::spotify, {{"autoPostEnabled", "false"}}, true},
    };
    const auto listen = addListenSecondsAgo(1, 0);
    int number = 0;
    for (const auto& [type, config, allowed] : cases) {
        // The number rises before use, so the identifiers end in :0001 to :0007. As each case has
        // an instance of its own, the one listen can serve them all: a publication to an earlier
        // instance does not make a later one skip.
        const auto instanceID = std::string(rawValue(type)) + ":000" + std::to_string(++number);
        const auto channel = addChannel(type, instanceID, config);
        if (allowed) {
            service().publishNow(listen.id, ChannelInstanceID{instanceID});
            EXPECT_EQ(channel->writes().size(), 1u) << instanceID;
        } else {
            const auto error = publishNowError(listen.id, instanceID);
            EXPECT_EQ(error, PublishNowError(PublishNowError::AutoPostingDisabled{{instanceID}}))
                << instanceID;
            EXPECT_STREQ(
                error.what(),
                "Auto-posting is disabled for this channel. Enable it in Settings to post manually.");
            EXPECT_EQ(error.localizationKey(), "channel.publishNow.autoPostingDisabled");
            EXPECT_TRUE(channel->writes().empty()) << instanceID;
        }
    }
}

TEST_F(PublishNowTest, PublishNowClientForwardsToTheServiceWhileItLives) {
    const auto channel = addChannel(ChannelType::lastfm, "lastfm");
    const auto listen = addListenSecondsAgo(1, 0);
    // The service is made like the application makes it, with the fixture's clients.
    service();
    auto running = std::make_shared<PublishingService>(database.queue(), PublishingService::UserInterface{},
                                                       errorHandler);

    // The client does not keep the service alive; running stays its owner.
    const auto client = PublishingService::publishNowClient(running);
    client.publish(listen.id, ChannelInstanceID{"lastfm"});
    EXPECT_THROW(client.publish(listen.id, ChannelInstanceID{"maloja"}), PublishNowError);

    // Drops the service while the client remains. The next publish throws std::logic_error, which
    // is unrelated to PublishNowError, a std::runtime_error, so a caller can tell a missing
    // service from a refusal.
    running.reset();
    EXPECT_EQ(channel->writes(), std::vector{listen.id});
    EXPECT_THROW(client.publish(listen.id, ChannelInstanceID{"lastfm"}), std::logic_error);
}

} // namespace
} // namespace orvell
