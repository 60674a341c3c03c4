/*
 * Checks the order that a configuration change promises: refresh at once, then version, log line,
 * observers and event when the main queue runs. The main queue is a manual one, so nothing queued
 * happens before drain(), and a test can look at the state both before and after it.
 */
#include "core/channels/registry/ChannelConfigurationState.h"

#include "core/channels/framework/testing/FakeChannel.h"
#include "core/events/AppEvents.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/events/EventBus.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using ::testing::ElementsAre;

// The cast to a reference throws std::bad_cast when the shared main queue is not the manual one,
// so a wrong setup fails at once.
platform::ManualMainQueue& mainQueue() {
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

class ChannelConfigurationStateTest : public ::testing::Test {
protected:
    ChannelConfigurationStateTest() { diagnostics.start(); }

    // Keeps only the announcement lines, so that other entries in the diagnostics log do not
    // disturb the counts.
    std::vector<std::string> versionLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : diagnostics.entries()) {
            if (entry.text.find("notifyConfigurationChanged") != std::string::npos)
                lines.push_back(entry.text);
        }
        return lines;
    }

    plintha::ScopedDiagnosticsLog diagnostics;
};

TEST_F(ChannelConfigurationStateTest, EachCallRefreshesThenCountsLogsAndPostsOnce) {
    int refreshes = 0;
    auto registry = ChannelRegistryKey::testValue();
    registry.refreshConfiguredStates = [&refreshes] { ++refreshes; };
    const auto state = std::make_shared<ChannelConfigurationState>(registry);
    // What each receiver of the event could see when it arrived.
    std::vector<std::pair<int, std::size_t>> versionAndLinesAtEvent;
    // Delivery on the posting thread runs the lambda inside drain(), between one announcement and
    // the next. It therefore records the pair for each event as it stood then: 1 and 1 line, 2 and
    // 2, 3 and 3. Posting before the increment or before the log line would shift one of the
    // numbers.
    const auto observation = platform::EventBus::shared().observe(
        AppEvents::channelConfigurationChanged(), platform::Delivery::postingThread,
        [&](const platform::Event& event) {
            EXPECT_FALSE(event.object.has_value());
            EXPECT_TRUE(event.userInfo.empty());
            versionAndLinesAtEvent.emplace_back(state->configurationVersion(), versionLines().size());
        });

    for (int call = 0; call < 3; ++call)
        state->notifyConfigurationChanged();

    // The refresh has already run three times here, as it happens on the calling thread before
    // anything is queued.
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(state->configurationVersion(), 0) << "the version changes on the main queue";
    mainQueue().drain();

    EXPECT_EQ(state->configurationVersion(), 3);
    EXPECT_THAT(versionAndLinesAtEvent, ElementsAre(std::pair{1, 1u}, std::pair{2, 2u}, std::pair{3, 3u}));
    const std::string line =
        "Auth: notifyConfigurationChanged — emitting .channelConfigurationChanged, version=";
    EXPECT_THAT(versionLines(), ElementsAre(line + "1", line + "2", line + "3"));
}

TEST_F(ChannelConfigurationStateTest, ObserversSeeTheRefreshedAnswersWhenTheVersionChanges) {
    const auto script = std::make_shared<orvell::testing::FakeChannelScript>();
    auto persistence = ChannelInstancePersistenceKey::testValue();
    persistence.fetchAll = [] {
        return std::vector<ChannelInstance>{{.instanceID = ChannelInstanceID{"lastfm"},
                                             .channelType = ChannelType::lastfm,
                                             .isEnabled = true}};
    };
    const auto registry = ChannelRegistry::makeLive(
        persistence, ChannelPublicationPersistenceKey::testValue(), OutboxPersistenceKey::testValue(),
        [](const ChannelInstanceID& instanceID) { return ChannelKeychain(instanceID); },
        ChannelFactory({orvell::testing::fakeChannelRegistration<ChannelType::lastfm>(script)}));
    registry.loadInstances();
    const auto state = std::make_shared<ChannelConfigurationState>(registry);
    std::vector<bool> configuredAtChange;
    auto observation = state->observe(
        [&] { configuredAtChange.push_back(registry.isInstanceConfigured(ChannelInstanceID{"lastfm"})); });

    // The item is stored after loadInstances has cached its answers, and isInstanceConfigured
    // reads only that cache, so the new item can show up only through the refresh.
    ChannelKeychain(ChannelInstanceID{"lastfm"}).set("secret", orvell::testing::fakeChannelCredentialKey);
    state->notifyConfigurationChanged();
    mainQueue().drain();
    // After the cancel the second change still raises the version to 2, but the callback must not
    // run again, so the list keeps its single entry.
    observation.cancel();
    state->notifyConfigurationChanged();
    mainQueue().drain();

    EXPECT_THAT(configuredAtChange, ElementsAre(true));
    EXPECT_EQ(state->configurationVersion(), 2);
}

} // namespace
} // namespace orvell
