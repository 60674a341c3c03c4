/*
 * Sends actions to HistoryFeature through a TestStore and checks the state changes and the
 * follow-up actions that come back. Each fixture installs its replacement clients in a
 * DependencyScope before a test builds its store, so the feature's effects reach the fixture's
 * database, recorders and test clock. One group of tests reads a real database, one answers page
 * reads itself, and one records publishing, deleting and similar calls. Delays pass only when a
 * test advances the clock, after waiting until the feature sleeps on it. A store with exhaustivity
 * on must be told of every state change and received action; tests that care about part of the
 * flow turn it off.
 */
#include "core/features/history/HistoryFeature.h"

#include "core/database/TrackDatabaseHistory.h"
#include "core/database/testing/HistoryTestDatabase.h"
#include "platform/concurrency/TestClock.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/StoredDate.h"
#include "platform/store/TestStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Feature = HistoryFeature;
using State = Feature::State;
using platform::UUID;
using namespace std::chrono_literals;

ChannelInstance instance(std::string id, ChannelType type, bool enabled = true) {
    ChannelInstance value;
    value.instanceID = ChannelInstanceID{std::move(id)};
    value.channelType = type;
    value.isEnabled = enabled;
    return value;
}

// A history in a real temporary database, read through the live client.
class HistoryFeatureDatabaseTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, and the function given to the scope below uses
    // the history and the clock, so both must stay declared above it. They are also destroyed
    // after it.
    testing::HistoryTestDatabase history;
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    std::vector<UUID> listens;
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<TrackDatabaseClientKey>(TrackDatabaseClient::live(history.database()));
        values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(history.queue()));
        // The feature's delays run on this clock, so a test ends them with advance instead of
        // waiting in real time.
        values.set<platform::ClockKey>(clock);
    }};

    void SetUp() override {
        const auto track = history.addTrack({.title = "Night", .artist = "River"});
        // One listen per hour: listens[0] is heard at 2024-01-01 00:00 and listens[119] at
        // 2024-01-05 23:00. An index in the vector is therefore also the row in a list sorted
        // oldest first. With 50 rows to a page, the 120 listens fill pages 0 and 1 and leave 20
        // rows on page 2.
        for (int index = 0; index < 120; ++index) {
            listens.push_back(history.addListen(
                track, platform::StoredDate::format(testing::storedDate("2024-01-01 00:00:00.000") +
                                                    std::chrono::hours(index))));
        }
    }

    // The expected page, read straight from the database without the feature. The 50 has to equal
    // the cache's page size, or the same page number would cover other rows.
    std::vector<HistoryListenRow> storedPage(const HistoryQuery& query, std::int64_t page) {
        return historyPage(history.database(), query, page, 50);
    }
};

TEST_F(HistoryFeatureDatabaseTest, PagesFollowTheTableAndTheDatabase) {
    platform::TestStore<Feature> store(State{});
    // With exhaustivity off, the test names only the actions and changes it is about; others may
    // happen without failing it.
    store.setExhaustivity(platform::Exhaustivity::off);
    store.send(Feature::PageRequested{0});
    store.receive<Feature::PageLoaded>();
    EXPECT_EQ(store.state().pageCache.pages.at(0), storedPage(store.state().query(), 0));
    EXPECT_TRUE(store.state().pendingPageRequests.empty());

    // The table asks once per shown row; the page is read once.
    store.send(Feature::PageRequested{2});
    store.send(Feature::PageRequested{2});
    store.receive<Feature::PageLoaded>();
    // Rows 100 to 119 of the 120 stored listens.
    EXPECT_EQ(store.state().pageCache.pages.at(2).size(), 20U);

    // A new listen: one refresh 0.2 s after the last change signal reads the loaded pages again.
    const auto newest =
        history.addListen(history.addTrack({.title = "Gold", .artist = "Star"}), "2025-01-01 00:00:00.000");
    store.send(Feature::RegionSignal{});
    store.send(Feature::RegionSignal{});
    // The delay starts in an effect, so the clock may only be advanced once something sleeps on
    // it. Advancing earlier would pass the 200 ms before the sleep began, and the refetch would
    // not come.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(200ms);
    store.receive<Feature::LoadedPagesRefetched>();
    // Two loads, because pages 0 and 2 are in the cache. Page 1 was not requested and is not read
    // now either.
    store.receive<Feature::PageLoaded>();
    store.receive<Feature::PageLoaded>();
    store.finish();
    // The list starts with the newest listen, so the added one takes row 0 and moves every other
    // row down by one. Page 2 grows from 20 to 21 rows, which is why it must be read again
    // although the new listen is not on it.
    EXPECT_EQ(store.state().pageCache.pages.at(0).front().id, newest);
    EXPECT_EQ(store.state().pageCache.pages.at(0), storedPage(store.state().query(), 0));
    EXPECT_EQ(store.state().pageCache.pages.at(2), storedPage(store.state().query(), 2));
    EXPECT_TRUE(store.state().pendingPageRequests.empty());
}

TEST_F(HistoryFeatureDatabaseTest, AFilterChangeRestartsTheQueryAndFindsTheSelectedListenAgain) {
    State initial;
    // Selected and inspected are separate fields, and both start on the same listen, so the test
    // can see both being cleared later.
    initial.selectedListenID = listens[10];
    initial.inspectorListenID = listens[10];
    platform::TestStore<Feature> store(initial);
    store.setExhaustivity(platform::Exhaustivity::off);

    store.send(Feature::SortChanged{{.column = HistorySortColumn::heardAt, .direction = SortOrder::forward}},
               [](State& state) {
                   state.sort.direction = SortOrder::forward;
                   // Each change of the query raises the generation, which lets the feature tell
                   // answers to the current query from answers to an earlier one.
                   state.queryGeneration = 1;
               });
    // Oldest first, listens[10] is at row 10; newest first it was at row 119 − 10 = 109. The
    // selection stays and only its position has to be looked up again.
    store.receive(Feature::SelectionScrollRequested{10, std::nullopt},
                  [](State& state) { state.scrollIntent = HistoryScrollIntent{10}; });

    // A search that hides the listen clears the selection and scrolls to the top.
    store.send(Feature::SearchInputChanged{"gold"});
    // The typed text takes effect only after a delay, so the test first waits for that delay to be
    // running.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(500ms);
    store.receive(Feature::SearchTextChanged{"gold"});
    // The fixture's listens all have the title Night and the artist River, so "gold" matches none.
    // The feature then sends itself a selection of no listen, marked as programmatic to keep it
    // apart from a choice made by the user.
    store.receive(Feature::RowSelected{std::nullopt, Feature::SelectionSource::programmatic},
                  [](State& state) {
                      state.selectedListenID.reset();
                      state.inspectorListenID.reset();
                      state.scrollIntent = HistoryScrollIntent::top();
                  });
    store.send(Feature::TaskCancelled{});
    store.skipReceivedActions();
}

// A listen shown from outside the window (the widget's "Open in Orvell") comes into view however
// the list was filtered, and a search typed just before does not hide it again.
TEST_F(HistoryFeatureDatabaseTest, ARevealedListenClearsTheFiltersThatHideItAndIsScrolledTo) {
    State initial;
    // The search text and the time window each hide listens[10] on their own: its title is Night
    // and it was heard in January 2024. The reveal must therefore clear the filters together, not
    // just one of them.
    initial.searchText = "gold";
    initial.timeWindow = HistoryTimeWindow::today;
    initial.sourceFilter = HistorySourceFilter::shazamOnly;
    initial.notScrobbledTo = {ChannelInstanceID{"lastfm"}};
    initial.sort = {.column = HistorySortColumn::heardAt, .direction = SortOrder::forward};
    platform::TestStore<Feature> store(initial);
    store.setExhaustivity(platform::Exhaustivity::off);

    store.send(Feature::SearchInputChanged{"night"});
    // Makes sure the typed search is really waiting when the reveal arrives; otherwise the test
    // would not cover a pending search.
    ASSERT_TRUE(clock->waitForSleepers(1));
    // Clearing four filters counts as one change of the query, so the generation goes from 0 to 1.
    // The sort is not a filter and keeps its value.
    store.send(Feature::ListenRevealRequested{listens[10]}, [&](State& state) {
        state.searchText.clear();
        state.timeWindow = HistoryTimeWindow::allTime;
        state.sourceFilter = HistorySourceFilter::all;
        state.notScrobbledTo.clear();
        state.selectedListenID = listens[10];
        state.inspectorListenID = listens[10];
        state.queryGeneration = 1;
    });
    // Oldest first, as the kept sort says. The lookup and the row's read race each other.
    store.receiveUntil([&](const State& state) {
        return state.scrollIntent == HistoryScrollIntent{10} && state.selectedListenRow.has_value();
    });
    EXPECT_EQ(store.state().selectedListenRow->id, listens[10]);
    // Goes past the 500 ms of the search delay. Had the reveal left the typed "night" waiting, it
    // would be applied now and show up in the check of the search text at the end.
    clock->advance(1s);

    // Shown again while the listen is already selected: the scroll is asked for once more.
    store.send(Feature::SelectionScrollConsumed{}, [](State& state) { state.scrollIntent.reset(); });
    // No filter is left to clear and the selection is the same, yet the generation still rises to
    // 2 and the row is looked up again. Without that, a second reveal would not move a table that
    // the user has scrolled away.
    store.send(Feature::ListenRevealRequested{listens[10]}, [](State& state) { state.queryGeneration = 2; });
    store.receive(Feature::SelectionScrollRequested{10, std::nullopt},
                  [](State& state) { state.scrollIntent = HistoryScrollIntent{10}; });
    store.skipReceivedActions();
    EXPECT_EQ(store.state().searchText, "");
}

// The paging rules on a client whose reads the test answers.
class HistoryFeaturePagingTest : public ::testing::Test {
protected:
    // Guards the read counts, since page reads run in effects and may overlap.
    std::mutex mutex;
    // The number of reads per page, failed ones included.
    std::map<std::int64_t, int> reads;
    // Atomic because the test switches it while the client's function may read it on another
    // thread.
    std::atomic<bool> failReads = false;
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        // Starts from the client's test value and replaces only the functions these tests need.
        auto client = TrackDatabaseClientKey::testValue();
        client.historyPage = [this](const HistoryQuery&, std::int64_t page, std::int64_t) {
            {
                // The count is taken before the failure is thrown, so a failed read counts too.
                // The lock covers only the count.
                const std::lock_guard lock(mutex);
                ++reads[page];
            }
            if (failReads) throw std::runtime_error("disk I/O error");
            return std::vector<HistoryListenRow>{};
        };
        client.historyRow = [](const UUID&) { return std::optional<HistoryListenRow>{}; };
        values.set<TrackDatabaseClientKey>(client);
        values.set<platform::ClockKey>(clock);
    }};
};

TEST_F(HistoryFeaturePagingTest, ARefetchReadsPendingPagesAgainSoNoPageKeepsRowsFromBeforeTheChange) {
    State initial;
    // Page 0 is loaded and empty, page 3 is marked as pending. No read stands behind that mark, so
    // a later count of 1 for page 3 can come only from the refetch.
    initial.pageCache.pages[0] = {};
    initial.pendingPageRequests = {3};
    platform::TestStore<Feature> store(initial);
    store.setExhaustivity(platform::Exhaustivity::off);
    // The pages to read are the loaded ones joined with the pending ones: {0} and {3} give {0, 3}.
    store.send(Feature::LoadedPagesRefetched{}, [](State& state) { state.pendingPageRequests = {0, 3}; });
    store.receive<Feature::PageLoaded>();
    store.receive<Feature::PageLoaded>();
    store.finish();
    EXPECT_TRUE(store.state().pendingPageRequests.empty());
    // The client returned no rows, but page 3 still gets an entry: an empty page counts as loaded.
    EXPECT_TRUE(store.state().pageCache.pages.contains(3));
    EXPECT_EQ(reads, (std::map<std::int64_t, int>{{0, 1}, {3, 1}}));
}

TEST_F(HistoryFeaturePagingTest, AFailedReadLeavesThePageFreeToBeRequestedAgain) {
    failReads = true;
    platform::TestStore<Feature> store(State{});
    // Exhaustivity stays on here, so the pending mark must be the only change the request makes.
    store.send(Feature::PageRequested{1}, [](State& state) { state.pendingPageRequests = {1}; });
    // The values are page 1 and generation 0. Dropping the pending mark is the point of the test:
    // a page that stayed marked would count as being read, and later requests for it would start
    // nothing.
    store.receive(Feature::PageLoadFailed{1, 0}, [](State& state) { state.pendingPageRequests.clear(); });
    failReads = false;
    store.send(Feature::PageRequested{1}, [](State& state) { state.pendingPageRequests = {1}; });
    // The rows are empty, so success shows in two ways: the mark is gone and the cache has an
    // entry for page 1.
    store.receive(Feature::PageLoaded{1, {}, 0}, [](State& state) {
        state.pendingPageRequests.clear();
        state.pageCache.pages[1] = {};
    });
    store.finish();
    // One failed read and one that succeeded.
    EXPECT_EQ(reads.at(1), 2);
}

TEST_F(HistoryFeaturePagingTest, ALoadOfAnOlderQueryIsDropped) {
    State initial;
    initial.queryGeneration = 5;
    platform::TestStore<Feature> store(initial);
    // The load carries generation 4 while the state is at 5. No change is given to the store, so
    // the test fails if the row enters the cache.
    store.send(Feature::PageLoaded{0, {HistoryListenRow{}}, 4});
    // Invalidating raises the generation from 5 to 6, so a load started under 5 becomes as
    // outdated as the one above. The cache was empty already, which leaves the number as the only
    // change.
    store.send(Feature::CacheInvalidated{}, [](State& state) { state.queryGeneration = 6; });
    store.finish();
}

TEST(HistoryFeatureStateTest, FiltersAndTheQuery) {
    State state;
    EXPECT_FALSE(state.hasActiveFilters());
    state.searchText = " \t\n";
    state.sort.column = HistorySortColumn::plays;
    EXPECT_FALSE(state.hasActiveFilters()) << "white space and the sort are no filters";
    // Only the check for active filters disregards white space; the query carries the text as it
    // was typed.
    EXPECT_EQ(state.query().searchText, " \t\n");
    state.notScrobbledTo.insert(ChannelInstanceID{"lastfm"});
    EXPECT_TRUE(state.hasActiveFilters());
}

// Clients that write down what the feature asks of them, for the tests of publishing, deleting,
// filters, keyboard selection and the import sheet.
class HistoryFeatureActionsTest : public ::testing::Test {
protected:
    std::mutex mutex;
    // What the clients were asked to do, in the order of the calls.
    std::vector<std::string> calls;
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    std::shared_ptr<platform::UserDefaults> settings = platform::UserDefaultsKey::testValue();
    // One enabled scrobbler, one channel that is no scrobbler and one disabled scrobbler, so that
    // only "lastfm" may count where enabled scrobblers are wanted.
    std::vector<ChannelInstance> configured{instance("lastfm", ChannelType::lastfm),
                                            instance("bluesky", ChannelType::bluesky),
                                            instance("listenbrainz", ChannelType::listenbrainz, false)};
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        auto registry = ChannelRegistryKey::testValue();
        registry.allChannelInstances = [this] { return configured; };
        values.set<ChannelRegistryKey>(registry);
        values.set<PublishNowClientKey>(
            PublishNowClient{.publish = [this](const UUID&, const ChannelInstanceID& id) {
                // Recorded before the throw, so a publish that fails is listed as well.
                record("publish " + id.rawValue);
                // Only "maloja" fails. The exception's text is what the feature has to store as
                // the error of that row and channel.
                if (id.rawValue == "maloja") throw std::runtime_error("This channel is no longer available.");
            }});
        auto actions = TrackActionClientKey::testValue();
        actions.forgetListen = [this](const UUID&) { record("forget"); };
        actions.likeTrack = [this](const TrackWithContext&) { record("like"); };
        actions.unlikeTrack = [this](const TrackWithContext&) { record("unlike"); };
        values.set<TrackActionClientKey>(actions);
        auto database = TrackDatabaseClientKey::testValue();
        database.historyPage = [](const HistoryQuery&, std::int64_t, std::int64_t) {
            return std::vector<HistoryListenRow>{};
        };
        // A stream that has already finished ends an observation of the count at once instead of
        // keeping its effect open.
        database.observeHistoryFilteredCount = [](const HistoryQuery&) {
            return AsyncStream<std::int64_t>::finished();
        };
        values.set<TrackDatabaseClientKey>(database);
        values.set<platform::ClockKey>(clock);
        // Tests keep access to the same settings object and can fill it before the feature reads
        // it.
        values.set<platform::UserDefaultsKey>(settings);
    }};

    // Takes the fixture's mutex, which is not recursive: a caller that already holds it would
    // deadlock.
    void record(std::string call) {
        const std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};

TEST_F(HistoryFeatureActionsTest, PublishingKeepsOneRequestPerListenAndChannelAndShowsTheFailure) {
    const UUID listen{};
    platform::TestStore<Feature> store(State{});
    // In-flight publishes and errors are kept per pair of listen and channel, so one channel's
    // failure does not touch another channel of the same row.
    const PerRowKey malojaKey{listen, ChannelInstanceID{"maloja"}};
    store.send(Feature::PublishRequested{listen, ChannelInstanceID{"maloja"}},
               [&](State& state) { state.inFlightPublishes = {malojaKey}; });
    store.receive(
        Feature::PublishFailed{listen, ChannelInstanceID{"maloja"}, "This channel is no longer available."},
        [&](State& state) {
            state.inFlightPublishes.clear();
            state.publishErrors[malojaKey] = "This channel is no longer available.";
        });

    const PerRowKey lastfmKey{listen, ChannelInstanceID{"lastfm"}};
    store.send(Feature::PublishRequested{listen, ChannelInstanceID{"lastfm"}},
               [&](State& state) { state.inFlightPublishes = {lastfmKey}; });
    // The first request is still in flight, so this one changes no state and starts no publish.
    // The recorded calls at the end contain "publish lastfm" once.
    store.send(Feature::PublishRequested{listen, ChannelInstanceID{"lastfm"}});
    store.receive(Feature::PublishSucceeded{listen, ChannelInstanceID{"lastfm"}},
                  [&](State& state) { state.inFlightPublishes.clear(); });
    // Follows a successful publish; after the failure above no such action came. The error stored
    // for "maloja" stays, as the success of "lastfm" concerns another key.
    store.receive(Feature::OptimisticRowInvalidation{listen});
    store.finish();
    EXPECT_EQ(calls, (std::vector<std::string>{"publish maloja", "publish lastfm"}));
}

TEST_F(HistoryFeatureActionsTest, DeletingTheInspectedListenEmptiesTheInspectorAtOnce) {
    const UUID listen{};
    State initial;
    initial.selectedListenID = listen;
    initial.inspectorListenID = listen;
    initial.selectedListenRow = HistoryListenRow{.id = listen};
    platform::TestStore<Feature> store(initial);
    // The request only remembers the listen and waits for the confirmation; the selection stays as
    // it is.
    store.send(Feature::DeleteListenRequested{listen}, [&](State& state) { state.pendingDeleteID = listen; });
    // All four fields are cleared by the confirmation itself, not by an answer from the client, so
    // the inspector does not go on showing the listen while it is being forgotten.
    store.send(Feature::DeleteListenConfirmed{listen}, [](State& state) {
        state.pendingDeleteID.reset();
        state.selectedListenID.reset();
        state.inspectorListenID.reset();
        state.selectedListenRow.reset();
    });
    store.finish();
    EXPECT_EQ(calls, std::vector<std::string>{"forget"});
}

// The table acknowledges a scroll after its update; a request that came meanwhile stays.
TEST_F(HistoryFeatureActionsTest, AScrollAcknowledgementClearsOnlyTheRequestItCarriedOut) {
    State initial;
    initial.scrollIntent = HistoryScrollIntent{40};
    platform::TestStore<Feature> store(initial);
    // The top is not the waiting request for row 40, so nothing may change.
    store.send(Feature::SelectionScrollConsumed{HistoryScrollIntent::top()});
    store.send(Feature::SelectionScrollConsumed{HistoryScrollIntent{40}},
               [](State& state) { state.scrollIntent.reset(); });
    store.finish();
}

TEST_F(HistoryFeatureActionsTest, TheAnyFilterTakesEnabledScrobblersAndFollowsNewOnesOnlyWhileComplete) {
    platform::TestStore<Feature> store(State{});
    store.setExhaustivity(platform::Exhaustivity::off);
    // "bluesky" is no scrobbler and "listenbrainz" is disabled, which leaves "lastfm" as the one
    // known scrobbler.
    store.send(Feature::ChannelInstancesChanged{configured}, [&](State& state) {
        state.instances = configured;
        state.lastKnownScrobbleInstances = {ChannelInstanceID{"lastfm"}};
    });
    store.send(Feature::AnyToggleChanged{true},
               [](State& state) { state.notScrobbledTo = {ChannelInstanceID{"lastfm"}}; });
    auto more = configured;
    more.push_back(instance("maloja", ChannelType::maloja));
    // Before this change the ticked set {lastfm} equalled the known set, so the filter was
    // complete and the new "maloja" is ticked along with it.
    store.send(Feature::ChannelInstancesChanged{more}, [&](State& state) {
        state.instances = more;
        state.lastKnownScrobbleInstances = {ChannelInstanceID{"lastfm"}, ChannelInstanceID{"maloja"}};
        state.notScrobbledTo = state.lastKnownScrobbleInstances;
    });
    more.back().isEnabled = false;
    // A disabled scrobbler leaves the ticked set too. If it stayed, the filter would go on asking
    // for a channel that the list no longer offers.
    store.send(Feature::ChannelInstancesChanged{more}, [&](State& state) {
        state.instances = more;
        state.lastKnownScrobbleInstances = {ChannelInstanceID{"lastfm"}};
        state.notScrobbledTo = {ChannelInstanceID{"lastfm"}};
    });
    store.skipReceivedActions();
}

TEST_F(HistoryFeatureActionsTest, KeyboardMovesLoadTheFirstAndTheLastListenOnly) {
    // The two loads of a listen run side by side; the row waits until the test has received the
    // context's answer, so that their answers arrive in one order.
    auto persistence = RecognitionPersistenceKey::testValue();
    std::condition_variable contextReceived;
    // Two counters form the gate: contexts the test has received and row reads let through. The
    // first row read waits while 0 > 0 is false and passes at 1 > 0; the second waits at 1 > 1
    // until the second context makes it 2 > 1.
    int received = 0;
    int rows = 0;
    const auto receivedContext = [&] {
        {
            const std::lock_guard lock(mutex);
            ++received;
        }
        contextReceived.notify_all();
    };
    // A second scope on top of the fixture's: it replaces the two clients and leaves the clock as
    // it was. It is declared after the locals its functions capture by reference, so it is
    // destroyed before them.
    platform::DependencyScope reads([&](platform::DependencyValues& values) {
        persistence.fetchListenWithContext = [&](const UUID&) {
            record("context");
            return std::optional<TrackWithContext>{};
        };
        values.set<RecognitionPersistenceKey>(persistence);
        auto client = TrackDatabaseClientKey::testValue();
        client.historyRow = [&](const UUID& id) {
            std::unique_lock lock(mutex);
            // Waiting releases the mutex, so the context's call can still be recorded and the test
            // can still raise the counter.
            contextReceived.wait(lock, [&] { return received > rows; });
            ++rows;
            return std::optional(HistoryListenRow{.id = id});
        };
        values.set<TrackDatabaseClientKey>(client);
    });
    UUID::Bytes bytes{};
    bytes.back() = 1;
    const UUID a(bytes);
    bytes.back() = 2;
    const UUID b(bytes);
    bytes.back() = 3;
    const UUID c(bytes);
    platform::TestStore<Feature> store(State{});
    // The first move is not delayed: the inspector follows at once and its loads start. It also
    // opens the debounce period for the moves after it.
    store.send(Feature::RowSelected{a, Feature::SelectionSource::keyboard}, [&](State& state) {
        state.selectedListenID = a;
        state.inspectorListenID = a;
        state.isInspectorSelectionDebouncing = true;
    });
    store.receive(Feature::SelectionContextLoaded{a, std::nullopt});
    receivedContext();
    store.receive(Feature::SelectedListenRowFetched{a, HistoryListenRow{.id = a}},
                  [&](State& state) { state.selectedListenRow = HistoryListenRow{.id = a}; });
    // Within that period only the selection moves. The inspector stays on the first listen, and
    // nothing is loaded for this one.
    store.send(Feature::RowSelected{b, Feature::SelectionSource::keyboard},
               [&](State& state) { state.selectedListenID = b; });
    store.send(Feature::RowSelected{c, Feature::SelectionSource::keyboard},
               [&](State& state) { state.selectedListenID = c; });
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(200ms);
    // After the pause the inspector goes straight to the latest selection. The fetched row is
    // cleared in the same step, as it belongs to the listen inspected before.
    store.receive(Feature::InspectorSelectionDebounceFinished{}, [&](State& state) {
        state.isInspectorSelectionDebouncing = false;
        state.inspectorListenID = c;
        state.selectedListenRow.reset();
    });
    store.receive(Feature::SelectionContextLoaded{c, std::nullopt});
    receivedContext();
    store.receive(Feature::SelectedListenRowFetched{c, HistoryListenRow{.id = c}},
                  [&](State& state) { state.selectedListenRow = HistoryListenRow{.id = c}; });
    store.finish();
    // One context for the first listen and one for the last; the listen passed in between was not
    // loaded.
    EXPECT_EQ(calls, (std::vector<std::string>{"context", "context"}));
}

TEST_F(HistoryFeatureActionsTest, TheImportSheetOpensWithTheSettingsAndClosesThroughItsFeature) {
    // Set before the sheet opens, because the sheet's first state is built from the stored
    // setting.
    settings->set(ShazamImportFeature::scrobbleImportedKey, true);
    platform::TestStore<Feature> store(State{});
    store.send(Feature::ShazamImportRequested{}, [](State& state) {
        state.importSheet =
            ShazamImportFeature::State{ShazamImportFeature::ConfigState{.scrobbleImported = true}};
    });
    // Closing changes nothing by itself. The sheet's feature answers with Dismissed, and only that
    // removes the sheet.
    store.send(Feature::ImportSheet{ShazamImportFeature::CloseTapped{}});
    store.receive(Feature::ImportSheet{ShazamImportFeature::Dismissed{}},
                  [](State& state) { state.importSheet.reset(); });
    // The sheet is gone, so an action that arrives late for it must change nothing and start
    // nothing.
    store.send(Feature::ImportSheet{ShazamImportFeature::StartTapped{}});
    store.finish();
}

} // namespace
} // namespace orvell
