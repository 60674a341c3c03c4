/*
 * Checks both defaults with one listen and one instance, whose values do not matter because
 * neither closure reads them.
 */
#include "core/persistence/PublishNowClient.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace orvell {
namespace {

class PublishNowClientTest : public ::testing::Test {
protected:
    const platform::UUID listenID = *platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const ChannelInstanceID instanceID{"bluesky"};
};

TEST_F(PublishNowClientTest, LiveFailsWhileNoPublishingServiceRuns) {
    EXPECT_THROW(PublishNowClientKey::liveValue().publish(listenID, instanceID), std::logic_error);
}

TEST_F(PublishNowClientTest, TestValueReportsAndReturns) {
    const auto client = PublishNowClientKey::testValue();
    // The macro takes in the reported failure, so the test passes only if exactly that one report
    // is made.
    EXPECT_NONFATAL_FAILURE(client.publish(listenID, instanceID), "publishNowClient.publish");
}

} // namespace
} // namespace orvell
