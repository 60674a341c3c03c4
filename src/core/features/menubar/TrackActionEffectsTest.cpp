/*
 * Drives MenuBarFeature through a TestStore with one listed listen and checks what choosing an
 * action, a sub-action or an opening action leaves behind. The fixture puts recorders in place of
 * the notification client and the error handler. The actions run off the main queue, hence the
 * atomic counter and the lock around the posted notices. Tests that expect no action in answer
 * call finish before they look at the records.
 */
#include "core/features/menubar/MenuBarFeature.h"

#include "platform/store/TestStore.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Feature = MenuBarFeature;
using State = Feature::State;
using Group = ChannelTrackActionProvider::ChannelActions;

struct Notification {
    std::string title;
    std::string body;
    friend bool operator==(const Notification&, const Notification&) = default;
};

class TrackActionEffectsTest : public ::testing::Test {
protected:
    // Returns a copy made under the lock, so a test can compare it while an effect might still
    // post.
    std::vector<Notification> notifications() {
        const std::lock_guard lock(mutex);
        return posted;
    }

    // Labelled by how often it has run, so a fresh label shows.
    ChannelTrackAction scrobble(bool fails) {
        return ChannelTrackAction{
            .id = "scrobble",
            .label =
                [this](const TrackWithContext&) { return "Scrobble (" + std::to_string(performed) + ")"; },
            .perform =
                [this, fails](const TrackWithContext& context, std::stop_token) {
                    // Shows that the closure gets the track found in the state, with its listen,
                    // unchanged.
                    EXPECT_EQ(context, track);
                    // Counted before the throw, so a failed run changes the label too: after one
                    // failure it reads "Scrobble (1)".
                    ++performed;
                    if (fails) throw std::runtime_error("The service is down.");
                }};
    }

    // The listed listen with one Last.fm instance that offers `actions`.
    State listed(std::vector<ChannelTrackAction> actions) {
        const Group lastfm{.instanceID = {"lastfm"},
                           .channelID = ChannelType::lastfm,
                           .channelName = "Last.fm",
                           .actions = std::move(actions),
                           .enrichmentState = ChannelEnrichmentState::completed};
        // The entry is keyed by the same listen id as the track in the list; the lookup needs
        // both.
        return State{.recentTracks = {track}, .channelActions = {{track.listen.id, {{lastfm}}}}};
    }

    // Uses the instance "lastfm" that listed sets up, so whether the action is found depends on
    // the given id alone.
    TrackActionID actionID(std::string id) const {
        return {.listenID = track.listen.id, .instanceID = {"lastfm"}, .actionID = std::move(id)};
    }

    const TrackWithContext track{
        .track = {.title = "Roads"},
        .listen = {.id = platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").value()}};
    std::atomic<int> performed = 0;
    std::mutex mutex;
    std::vector<Notification> posted;
    std::shared_ptr<plintha::RecordingErrorHandler> errors =
        std::make_shared<plintha::RecordingErrorHandler>();
    // Declared after the counter, the mutex, the list and the recorder because its closures use
    // them: members are built in this order and destroyed in reverse, so the overrides go first.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<NotificationServiceClientKey>(NotificationServiceClient{
            .postNotification = [this](const std::string& title, const std::string& body,
                                       const std::optional<std::string>& identifier,
                                       const std::map<std::string, std::string>& userInfo) {
                // A failure notice carries neither an identifier nor user info.
                EXPECT_EQ(identifier, std::nullopt);
                EXPECT_TRUE(userInfo.empty());
                const std::lock_guard lock(mutex);
                posted.push_back({title, body});
            }});
        values.set<plintha::ErrorHandlerKey>(errors);
    }};
};

TEST_F(TrackActionEffectsTest, ASucceededActionHandsOnItsFreshLabel) {
    platform::TestStore<Feature> store(listed({scrobble(false)}));

    store.send(Feature::PerformTrackAction{actionID("scrobble")});
    // The counter went from 0 to 1 before the label was read, so "Scrobble (1)" proves that the
    // label was asked for after the run.
    store.receive(Feature::TrackActionLabelLoaded{actionID("scrobble"), "Scrobble (1)"},
                  [&](State& state) { state.actionLabels[actionID("scrobble")] = "Scrobble (1)"; });

    EXPECT_TRUE(notifications().empty());
    EXPECT_TRUE(errors->reports().empty());
}

TEST_F(TrackActionEffectsTest, AFailedActionIsNotifiedAndReportedAndKeepsItsLabel) {
    auto state = listed({scrobble(true)});
    // An older label is stored first, so that the comparison of the states below can show that a
    // failure leaves it alone. The notice still says "scrobble (1)", since the label is read again
    // after the counter has gone up.
    state.actionLabels[actionID("scrobble")] = "Scrobble (0)";
    platform::TestStore<Feature> store(state);

    store.send(Feature::PerformTrackAction{actionID("scrobble")});
    store.finish();

    EXPECT_EQ(store.state(), state);
    EXPECT_EQ(notifications(),
              (std::vector<Notification>{
                  {"Action Failed", "Couldn't scrobble (1) on Last.fm: The service is down."}}));
    // Checked with ASSERT because the next lines index into the list, which must not happen when
    // it is empty.
    ASSERT_EQ(errors->reports().size(), 1u);
    EXPECT_EQ(errors->reports()[0].what, "The service is down.");
    EXPECT_EQ(errors->reports()[0].metadata,
              (plintha::ErrorMetadata{{"trackID", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
                                      {"action", "scrobble"},
                                      {"channel", "Last.fm"}}));
}

TEST_F(TrackActionEffectsTest, AFailedSubActionIsReportedUnderItsOwnLabel) {
    const ChannelTrackSubAction copy{.id = "copyMarkdown",
                                     .label = "Copy as Markdown",
                                     .perform = [](const TrackWithContext&, std::stop_token) {
                                         throw std::runtime_error("No clipboard.");
                                     }};
    // The parent action gets neither a label nor a perform closure here, so the text of the notice
    // can come only from the sub-action.
    platform::TestStore<Feature> store(listed({{.id = "copyLink", .subActions = {copy}}}));

    store.send(Feature::PerformTrackSubAction{actionID("copyLink"), "copyMarkdown"});
    store.finish();

    EXPECT_EQ(notifications(),
              (std::vector<Notification>{
                  {"Action Failed", "Couldn't copy as markdown on Last.fm: No clipboard."}}));
    ASSERT_EQ(errors->reports().size(), 1u);
    EXPECT_EQ(errors->reports()[0].metadata.at("subAction"), "copyMarkdown");
}

TEST_F(TrackActionEffectsTest, OpeningQuietlyDropsAFailure) {
    auto open = scrobble(true);
    open.id = "open";
    platform::TestStore<Feature> store(listed({open}));

    store.send(Feature::OpenTrack{actionID("open")});
    store.finish();

    // The count shows that the action did run and fail; without it, empty records would also fit
    // an action that was never found.
    EXPECT_EQ(performed, 1);
    EXPECT_TRUE(notifications().empty());
    EXPECT_TRUE(errors->reports().empty());
}

TEST_F(TrackActionEffectsTest, ChoosingTwiceRunsTwice) {
    platform::TestStore<Feature> store(listed({scrobble(false)}));
    // The first label to arrive may be "Scrobble (1)" or already "Scrobble (2)", depending on how
    // the runs overlap, so the steps in between are not checked.
    store.setExhaustivity(platform::Exhaustivity::off);

    store.send(Feature::PerformTrackAction{actionID("scrobble")});
    store.send(Feature::PerformTrackAction{actionID("scrobble")});
    store.receive<Feature::TrackActionLabelLoaded>();
    store.receive<Feature::TrackActionLabelLoaded>();

    EXPECT_EQ(performed, 2);
    // Each run counts before it reads its label, and reading and sending happen under one lock.
    // The second reader therefore sees both counts, and the label that stays is "Scrobble (2)" in
    // either order.
    EXPECT_EQ(store.state().actionLabels.at(actionID("scrobble")), "Scrobble (2)");
}

// The list or the channels changed between showing the item and choosing it.
TEST_F(TrackActionEffectsTest, AnActionTheStateNoLongerOffersDoesNothing) {
    auto state = listed({scrobble(false)});
    platform::TestStore<Feature> store(state);

    // The listen and the instance exist, but the instance offers no action of this id.
    store.send(Feature::PerformTrackAction{actionID("post")});
    // Here the listen itself is not in the list.
    store.send(
        Feature::OpenTrack{{.listenID = platform::UUID(), .instanceID = {"lastfm"}, .actionID = "open"}});
    // The action is found this time, but it has no sub-actions, so the lookup fails at its last
    // step.
    store.send(Feature::PerformTrackSubAction{actionID("scrobble"), "copyMarkdown"});
    // A label that arrives late, for an action no longer offered, must not be stored.
    store.send(Feature::TrackActionLabelLoaded{actionID("open"), "Open"});
    store.finish();

    EXPECT_EQ(performed, 0);
    EXPECT_EQ(store.state(), state);
}

} // namespace
} // namespace orvell
