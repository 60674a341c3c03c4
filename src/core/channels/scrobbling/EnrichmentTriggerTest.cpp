/*
 * Checks that the live default of the enrichment trigger reports each request it drops. The
 * fixture redirects issue reports into a list for the length of a test, and the test compares that
 * list, order included, with the expected messages.
 */
#include "core/channels/scrobbling/EnrichmentTrigger.h"

#include "platform/issuereporting/IssueReporting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

class EnrichmentTriggerLiveTest : public testing::Test {
protected:
    EnrichmentTriggerLiveTest() {
        platform::setIssueReporter([this](std::string_view message) { issues.emplace_back(message); });
    }
    // The reporter set above captures this fixture, so it has to be replaced before the list is
    // destroyed. From then on a report fails whichever test is running.
    ~EnrichmentTriggerLiveTest() override {
        platform::setIssueReporter([](std::string_view message) { ADD_FAILURE() << message; });
    }

    std::vector<std::string> issues;
};

TEST_F(EnrichmentTriggerLiveTest, ReportsWhenTheApplicationSetNone) {
    const auto trigger = EnrichmentTriggerKey::liveValue();
    const auto trackID = *platform::UUID::parse("0F6A3E52-8C1D-4C0A-9A8E-3D2B7C1E5F40");

    trigger.enrichImmediately(trackID, ChannelType::rocksky);
    trigger.enrichImmediatelyAndWait(trackID, ChannelType::lastfm, {});
    EXPECT_EQ(issues,
              (std::vector<std::string>{"EnrichmentTrigger.enrichImmediately has no live value",
                                        "EnrichmentTrigger.enrichImmediatelyAndWait has no live value"}));
}

} // namespace
} // namespace orvell
