/*
 * Runs the provider against a registry made of the fixture's own lists and a real enrichment store
 * on the test database. Tests fill the lists with addInstance, build a track with trackWith and
 * call channelActions, which installs both dependencies for that one call. Creations happen in a
 * queued task, so the store is wrapped to report every attempt through a channel, and nextCreation
 * waits for the report. That lets a test check both what was queued and whether the store accepted
 * it.
 */
#include "core/channels/registry/ChannelTrackActionProvider.h"

#include "core/channels/framework/testing/FakeChannel.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/persistence/ServiceEnrichmentPersistence.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/concurrency/AsyncChannel.h"
#include "platform/dependencies/DependencyValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvell {
namespace {

using orvell::testing::FakeChannel;
using orvell::testing::FakeChannelScript;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using State = ChannelEnrichmentState;

// Availability is fixed per action, so a test knows beforehand which ones the provider must drop.
// The label repeats the id, and perform does nothing.
ChannelTrackAction action(const std::string& id, bool available) {
    return {.id = id,
            .label = ChannelTrackAction::fixedLabel(id),
            .isAvailable = [available](const TrackWithContext&) { return available; },
            .isEnabled = [](const TrackWithContext&) { return true; },
            .perform = [](const TrackWithContext&, std::stop_token) {}};
}

std::vector<std::string> idsOf(const std::vector<ChannelTrackAction>& actions) {
    std::vector<std::string> ids;
    for (const auto& action : actions)
        ids.push_back(action.id);
    return ids;
}

// One attempt to create a pending entry; created is false when the store threw.
struct Creation {
    platform::UUID trackID;
    ChannelType type = ChannelType::lastfm;
    bool created = false;
};

class ChannelTrackActionProviderTest : public orvell::testing::PersistenceTest {
protected:
    // The registry's functions read the fixture's lists when they are called, so a test may still
    // add instances or remove rows after construction. The script is shared by all channels, which
    // therefore offer the same three actions, the middle one unavailable.
    ChannelTrackActionProviderTest() {
        script->setTrackActions({action("show", true), action("hidden", false), action("copy", true)});
        registry.enabledInstances = [this] { return enabled; };
        registry.isInstanceConfigured = [this](const ChannelInstanceID& instanceID) {
            return configured.contains(instanceID.rawValue);
        };
        registry.allChannelInstances = [this] { return rows; };
    }

    // An enabled instance, configured unless said otherwise.
    template <ChannelType Type>
    void addInstance(const std::string& instanceID, const std::string& displayName,
                     bool isConfigured = true) {
        const ChannelInstance row{.instanceID = ChannelInstanceID{instanceID},
                                  .channelType = Type,
                                  .displayName = displayName,
                                  .isEnabled = true};
        rows.push_back(row);
        // The channel is built from the same row and is independent of the list, so it remains
        // enabled when a test later erases the row from rows.
        enabled.push_back(
            std::make_shared<const FakeChannel<Type>>(row, ChannelKeychain(row.instanceID), script));
        // Left out of this set, the instance is still enabled and still has its row, so only the
        // configuration check can drop it.
        if (isConfigured) configured.insert(instanceID);
    }

    // Adds a track for the number and puts entries for the given statuses into the returned
    // context only, not into the enrichment store. A type without a status gets no entry, which
    // the provider sees as never started if that type waits for its enrichment.
    TrackWithContext trackWith(std::uint8_t number, std::optional<ServiceEnrichmentStatus> lastfmStatus = {},
                               std::optional<ServiceEnrichmentStatus> listenBrainzStatus = {}) {
        TrackWithContext context{.track = addTrack(number)};
        for (const auto& [type, status] : {std::pair{ChannelType::lastfm, lastfmStatus},
                                           std::pair{ChannelType::listenbrainz, listenBrainzStatus}}) {
            if (status) {
                context.enrichments.emplace(
                    type,
                    ServiceEnrichment{.trackID = context.track.id, .channelID = type, .status = *status});
            }
        }
        return context;
    }

    std::vector<ChannelTrackActionProvider::ChannelActions> channelActions(const TrackWithContext& track) {
        // The scope ends when this function returns, possibly before the queued task has run. The
        // task still reaches the recording store because the provider copied createPending while
        // the scope was active.
        platform::DependencyScope scope([this](platform::DependencyValues& values) {
            values.set<ChannelRegistryKey>(registry);
            values.set<ServiceEnrichmentPersistenceKey>(recordingEnrichments());
        });
        return ChannelTrackActionProvider::channelActions(track);
    }

    // The next creation of a pending entry that the provider started, in the order they were
    // started.
    std::optional<Creation> nextCreation() {
        // Receiving can block without end, so it runs on its own thread and the wait is limited to
        // 30 seconds. On a timeout, closing the channel ends the receive, without which the get
        // below would hang the test instead of failing it.
        auto next = std::async(std::launch::async, [this] { return creations->next({}); });
        if (next.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            creations->close();
            ADD_FAILURE() << "no pending entry was created";
        }
        return next.get();
    }

    // Copies the live store and replaces createPending alone. The lambda holds its own copies of
    // the live function and of the channel pointer, so it needs nothing from the fixture object
    // itself.
    ServiceEnrichmentPersistence recordingEnrichments() {
        auto persistence = enrichments;
        persistence.createPending = [live = enrichments.createPending,
                                     creations = creations](const platform::UUID& trackID, ChannelType type) {
            try {
                auto entry = live(trackID, type);
                // Sent only after the live call has returned, so a test that received the creation
                // can rely on the entry being stored.
                creations->send({trackID, type, true});
                return entry;
            } catch (...) {
                // A refusal is reported as well and then rethrown, so the provider meets the same
                // exception as with the live store.
                creations->send({trackID, type, false});
                throw;
            }
        };
        return persistence;
    }

    std::shared_ptr<FakeChannelScript> script = std::make_shared<FakeChannelScript>();
    ChannelRegistry registry = ChannelRegistryKey::testValue();
    std::vector<OutputChannelPtr> enabled;
    // Raw values of the instance ids that count as configured.
    std::set<std::string> configured;
    ChannelInstanceList rows;
    ServiceEnrichmentPersistence enrichments = ServiceEnrichmentPersistence::live(database.queue());
    // Shared with the queued tasks, which may outlast the call that started them.
    std::shared_ptr<platform::AsyncChannel<Creation>> creations =
        std::make_shared<platform::AsyncChannel<Creation>>();
};

// The first five cases are of types that wait and mirror the entry's status, or its absence. The
// last three are of types that do not wait and give completed whatever the entry says, for example
// bluesky with a failed one.
TEST_F(ChannelTrackActionProviderTest, OnlyTheOnDemandTypesWaitForTheirEnrichment) {
    const struct {
        ChannelType type;
        std::optional<ServiceEnrichmentStatus> status;
        State expected;
    } cases[] = {
        {ChannelType::lastfm, std::nullopt, State::notStarted},
        {ChannelType::deezer, ServiceEnrichmentStatus::pending, State::pending},
        {ChannelType::spotify, ServiceEnrichmentStatus::inProgress, State::inProgress},
        {ChannelType::lastfm, ServiceEnrichmentStatus::completed, State::completed},
        {ChannelType::lastfm, ServiceEnrichmentStatus::failed, State::failed},
        {ChannelType::listenbrainz, std::nullopt, State::completed},
        {ChannelType::listenbrainz, ServiceEnrichmentStatus::pending, State::completed},
        {ChannelType::bluesky, ServiceEnrichmentStatus::failed, State::completed},
    };
    for (const auto& testCase : cases) {
        TrackWithContext track;
        // Without a status the map stays empty, which is the case of a track with no entry.
        if (testCase.status) track.enrichments[testCase.type] = ServiceEnrichment{.status = *testCase.status};
        EXPECT_EQ(ChannelTrackActionProvider::enrichmentState(track, testCase.type), testCase.expected)
            << rawValue(testCase.type);
    }
}

TEST_F(ChannelTrackActionProviderTest, NoGroupsWithoutAnEnabledAndConfiguredInstance) {
    EXPECT_THAT(channelActions(trackWith(1)), IsEmpty());

    // This type waits for no enrichment, so its actions would show at once if the instance were
    // configured.
    addInstance<ChannelType::listenbrainz>("listenbrainz", "ListenBrainz", false);
    EXPECT_THAT(channelActions(trackWith(2)), IsEmpty())
        << "an unconfigured instance is left out despite its actions";
}

TEST_F(ChannelTrackActionProviderTest, AnEnrichmentNeverStartedIsStartedAndItsGroupWaits) {
    addInstance<ChannelType::lastfm>("lastfm", "Last.fm");
    const auto track = trackWith(1);

    // Both rounds pass the same track, which never gains the entry, so the provider queues a
    // creation each time. The first is accepted and the second refused.
    for (int call = 0; call < 2; ++call) {
        const auto groups = channelActions(track);

        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].instanceID, ChannelInstanceID{"lastfm"});
        EXPECT_EQ(groups[0].channelID, ChannelType::lastfm);
        EXPECT_EQ(groups[0].enrichmentState, State::pending);
        EXPECT_THAT(groups[0].actions, IsEmpty());
        EXPECT_EQ(groups[0].enrichment, std::nullopt);
        // Waiting within the round settles its creation before the next call, so the round number
        // tells which outcome to expect.
        const auto creation = nextCreation();
        ASSERT_TRUE(creation);
        EXPECT_EQ(creation->trackID, track.track.id);
        EXPECT_EQ(creation->type, ChannelType::lastfm);
        EXPECT_EQ(creation->created, call == 0) << "the second creation is refused, silently";
    }
    const auto stored = enrichments.fetchForTrack(track.track.id);
    // A single entry shows that the refused creation added nothing.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, ServiceEnrichmentStatus::pending);
}

TEST_F(ChannelTrackActionProviderTest, AnEnrichmentUnderWayHoldsTheActionsBackAndStartsNothing) {
    addInstance<ChannelType::lastfm>("lastfm", "Last.fm");

    const auto groups = channelActions(trackWith(1, ServiceEnrichmentStatus::inProgress));
    // A track without entry shows, by the order of the creations, that the first call queued none.
    channelActions(trackWith(2));

    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].enrichmentState, State::inProgress);
    EXPECT_THAT(groups[0].actions, IsEmpty());
    const auto creation = nextCreation();
    ASSERT_TRUE(creation);
    // Had the first call queued a creation, the id of track 1 would have arrived here first.
    EXPECT_EQ(creation->trackID, recordID(2));
}

TEST_F(ChannelTrackActionProviderTest, AnEndedEnrichmentShowsTheAvailableActionsInTheirOrder) {
    addInstance<ChannelType::lastfm>("lastfm", "Last.fm");

    for (const auto status : {ServiceEnrichmentStatus::completed, ServiceEnrichmentStatus::failed}) {
        // Each status gets a track of its own, number 1 for completed and number 2 for failed.
        const auto track = trackWith(status == ServiceEnrichmentStatus::completed ? 1 : 2, status);
        const auto groups = channelActions(track);

        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].enrichmentState,
                  status == ServiceEnrichmentStatus::completed ? State::completed : State::failed);
        // Of show, hidden and copy, the unavailable middle one is dropped and the others keep
        // their order.
        EXPECT_THAT(idsOf(groups[0].actions), ElementsAre("show", "copy"));
        EXPECT_EQ(groups[0].enrichment, track.enrichments.at(ChannelType::lastfm));
    }
}

TEST_F(ChannelTrackActionProviderTest, ATypeThatWaitsForNoEnrichmentShowsItsActionsAtOnce) {
    addInstance<ChannelType::listenbrainz>("listenbrainz", "ListenBrainz");
    // The pending entry belongs to the very type under test, so a provider that looked at the
    // entry first would hold the actions back.
    const auto track = trackWith(1, std::nullopt, ServiceEnrichmentStatus::pending);

    const auto groups = channelActions(track);

    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].enrichmentState, State::completed);
    EXPECT_THAT(idsOf(groups[0].actions), ElementsAre("show", "copy"));
    // The entry is handed on unchanged, still pending, although the group's state is completed.
    EXPECT_EQ(groups[0].enrichment, track.enrichments.at(ChannelType::listenbrainz));
}

TEST_F(ChannelTrackActionProviderTest, GroupsFollowTheRegistryOrderWithTheNamesOfTheirRows) {
    addInstance<ChannelType::lbCompatible>("lbCompatible:0a1b", "My server");
    addInstance<ChannelType::listenbrainz>("listenbrainz", "ListenBrainz", false);
    addInstance<ChannelType::files>("files", "Exports");
    // Index 2 is the row of the files instance, added third. Its channel stays in the enabled
    // list, so the group remains and its name has to come from the channel.
    rows.erase(rows.begin() + 2);

    const auto groups = channelActions(trackWith(1));

    // Three instances are enabled, but the unconfigured middle one yields no group, so files moves
    // up to index 1.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].instanceID, ChannelInstanceID{"lbCompatible:0a1b"});
    EXPECT_EQ(groups[0].channelName, "My server");
    EXPECT_EQ(groups[1].instanceID, ChannelInstanceID{"files"});
    EXPECT_EQ(groups[1].channelName, "Exports") << "without a row the channel's own name";
}

} // namespace
} // namespace orvell
