#include "core/persistence/PublishNowClient.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace orvell {
namespace {

struct ChannelRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PublishNowClientTest : public ::testing::Test {
protected:
    ~PublishNowClientTest() override { PublishNowClient::installPublishingService(nullptr); }

    const platform::UUID listenID = *platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const ChannelInstanceID instanceID{"bluesky"};
};

TEST_F(PublishNowClientTest, LiveForwardsToThePublishingServiceAndPassesItsErrorsOn) {
    std::vector<std::pair<platform::UUID, ChannelInstanceID>> calls;
    PublishNowClient::installPublishingService(
        [&](const platform::UUID& listen, const ChannelInstanceID& instance) {
            calls.emplace_back(listen, instance);
            if (instance.rawValue == "maloja") throw ChannelRefused("refused");
        });
    const auto client = PublishNowClientKey::liveValue();

    client.publish(listenID, instanceID);
    EXPECT_THROW(client.publish(listenID, ChannelInstanceID{"maloja"}), ChannelRefused);

    EXPECT_EQ(calls, (std::vector<std::pair<platform::UUID, ChannelInstanceID>>{
                         {listenID, instanceID}, {listenID, ChannelInstanceID{"maloja"}}}));
}

TEST_F(PublishNowClientTest, LiveFailsWhileNoPublishingServiceRuns) {
    EXPECT_THROW(PublishNowClientKey::liveValue().publish(listenID, instanceID), std::logic_error);
}

TEST_F(PublishNowClientTest, TestValueReportsAndReturns) {
    const auto client = PublishNowClientKey::testValue();
    EXPECT_NONFATAL_FAILURE(client.publish(listenID, instanceID), "publishNowClient.publish");
}

} // namespace
} // namespace orvell
