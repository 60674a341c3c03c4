/*
 * Drives a real History window over a temporary database and compares what it shows with what the
 * database stores. The fixture fills the database, installs live clients together with a fixed
 * channel registry and a recording publisher, and holds the checks the tests share. A test makes a
 * window, works its widgets or sends it actions, then calls settle, which turns the main queue,
 * Qt's events and the test clock until an awaited state holds. Results of background reads and
 * writes reach the window through those turns, so expectations about them come after a settle.
 * Dependency scopes that replace a client are opened before the window that should use it.
 */
#include "ui/history/HistoryWindow.h"

#include "core/channels/framework/OutputChannel.h"
#include "core/database/TrackDatabaseHistory.h"
#include "core/database/testing/HistoryTestDatabase.h"
#include "core/features/history/HistoryViewText.h"
#include "core/features/history/ShazamImportSummaryText.h"
#include "core/persistence/PublishNowClient.h"
#include "core/persistence/RecognitionPersistence.h"
#include "core/persistence/TrackActionClient.h"
#include "core/persistence/TrackDatabaseClient.h"
#include "core/recognition/shazamlibrary/ShazamImportClient.h"
#include "core/recognition/shazamlibrary/ShazamLibraryImporter.h"
#include "core/recognition/shazamlibrary/ShazamLibraryReader.h"
#include "core/recognition/shazamlibrary/testing/ShazamLibraryTestStore.h"
#include "core/services/GlobalTrackActionService.h"
#include "core/services/testing/ArtworkTestServer.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/defaults/SharedValues.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/foundation/StoredDate.h"
#include "platform/log/CapturingSystemLog.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/errortracking/ErrorHandler.h"
#include "ui/history/HistoryArtworkView.h"
#include "ui/history/HistoryListenDetail.h"
#include "ui/history/HistorySidebar.h"
#include "ui/history/HistoryTableModel.h"
#include "ui/history/HistoryTableView.h"
#include "ui/history/ShazamImportSheet.h"
#include "ui/shared/ArtworkLoader.h"
#include "ui/shared/testing/QtTestApplication.h"
#include "ui/shell/SceneRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using Feature = HistoryFeature;

// Lets the services under test report errors without output or a failed test; a test that cares
// about a failure looks for it in the window or in the captured log instead.
class SilentErrorHandler : public plintha::ErrorHandler {
public:
    void handle(const std::exception&, const plintha::ErrorMetadata&) override {}
};

// The enabled Last.fm instance that the fixture's registry lists. Its raw ID, "lastfm", is the one
// the tests later look for in a row's scrobbledTo set and in the list of published IDs.
ChannelInstance lastfmInstance() {
    ChannelInstance instance;
    instance.instanceID = ChannelInstanceID{"lastfm"};
    instance.channelType = ChannelType::lastfm;
    instance.isEnabled = true;
    return instance;
}

// A history of a few hundred listens in a real temporary database, read and changed through the
// live clients; the feature's clock is a test clock that the waits move on.
class HistoryWindowTest : public ::testing::Test {
protected:
    // The counts in the tests follow from this data: 12 tracks with 25 listens each, 300 in all,
    // of which 30 are Shazam imports and 270 are local. Changing a loop bound or a modulus here
    // changes the expected totals, titles and row positions further down.
    HistoryWindowTest() {
        for (int index = 0; index < 12; ++index) {
            // Multiplying by 7 modulo 12 visits every number once, so the titles are unique but
            // not in insertion order: tracks 0, 1 and 2 become Song 00, Song 07 and Song 02, and
            // track 9 becomes Song 03. A sort by title therefore cannot pass by returning the
            // tracks as they were inserted.
            TrackFields fields{.title = fmt::format("Song {:02}", (index * 7) % 12),
                               .artist = fmt::format("Artist {}", index % 5)};
            // Tracks 0, 3, 6 and 9 stay without an album, so sorting by album has missing values
            // to place as well.
            if (index % 3 != 0) fields.album = fmt::format("Album {}", (index * 5) % 12);
            tracks.push_back(history.addTrack(fields));
        }
        // 300 listens an hour apart, the last ones newest; every tenth from the Shazam library.
        for (int index = 0; index < 300; ++index) {
            // Stepping by 5 modulo 12 goes through all the tracks in every run of 12 listens: 0,
            // 5, 10, 3 and so on. That gives each track 300 / 12 = 25 listens, and neighbouring
            // rows have different titles, so a row shown in the wrong place is noticed.
            const auto track = tracks[static_cast<std::size_t>((index * 5) % 12)];
            history.addListen(track,
                              platform::StoredDate::format(testing::storedDate("2024-01-01 00:00:00.000") +
                                                           std::chrono::hours(index)),
                              index % 10 == 9 ? ListenSource::shazamLibraryImport
                                              : ListenSource::localRecognition);
        }
        // One track is liked from the start, so the stored rows hold both values of isLiked and
        // the comparison of whole rows covers it.
        history.like(tracks[2]);
        // Made under the dependencies, whose date it keeps.
        trackActions = std::make_shared<GlobalTrackActionService>(history.queue(), registry(),
                                                                  ShortcutsTriggers{}, errors);
    }

    using TrackFields = testing::TrackFields;

    // Every row of the stored list for the query, read straight from the database.
    std::vector<HistoryListenRow> stored(const HistoryQuery& query) {
        // Reads page after page until one comes back with fewer than 50 rows. With exactly 300
        // listens, pages 0 to 5 are full and an empty page 6 ends the loop; with 305, page 6
        // brings the last 5 rows and ends it.
        std::vector<HistoryListenRow> rows;
        for (std::int64_t page = 0;; ++page) {
            auto part = historyPage(history.database(), query, page, 50);
            rows.insert(rows.end(), part.begin(), part.end());
            if (part.size() < 50) return rows;
        }
    }

    // Runs the main queue and Qt's events, moving the feature's clock on, until `condition` holds.
    bool settle(const std::function<bool()>& condition) {
        // The cast is to a reference, so it throws if the shared main queue is not the manual one,
        // which is the kind this loop can drain by hand.
        auto& queue = dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
        // The limit is in real time, apart from the feature's test clock: background threads need
        // real time to read the database, while the feature's own pauses pass by advancing the
        // clock.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            // One turn delivers what background work has posted to the main queue, lets Qt handle
            // its events, and then moves the feature's clock 50 ms on. A pause of one second in
            // the feature thus takes 20 turns, not a second of waiting.
            queue.drain();
            QApplication::processEvents();
            clock->advance(50ms);
            // The condition is asked once more at the deadline, because the turn just made may
            // have fulfilled it.
            if (std::chrono::steady_clock::now() > deadline) return condition();
            // Yields to the threads that do the database and network work; without it the loop
            // would spin and advance the clock far ahead of them.
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // The window shows the stored list of its query: the count, and every loaded row in place.
    bool showsStoredList(HistoryWindow& window) {
        // The expected rows are read with the window's current query, so the same check serves
        // every search, filter and sort. It says nothing about which query that is; callers test
        // the state's filter or sort alongside it.
        const auto& state = window.state();
        const auto rows = stored(state.query());
        if (state.totalCount != static_cast<std::int64_t>(rows.size())) return false;
        if (window.model()->rowCount() != static_cast<int>(rows.size())) return false;
        // While a page is still requested the list may yet change, so the window does not count as
        // settled even if the rows loaded so far are right.
        if (!state.pendingPageRequests.empty()) return false;
        for (const auto& [page, pageRows] : state.pageCache.pages) {
            for (std::size_t offset = 0; offset < pageRows.size(); ++offset) {
                // A cached page is placed by its number: offset 7 of page 5 must equal stored row
                // 5 * 50 + 7 = 257. Pages not loaded are not compared, so a test that cares about
                // a distant page also asks for it in the cache.
                const auto index = static_cast<std::size_t>(page * 50) + offset;
                if (index >= rows.size() || !(pageRows[offset] == rows[index])) return false;
            }
        }
        return true;
    }

    // Asks the model for the text it would display, whether or not the row is scrolled into view.
    QString cell(HistoryWindow& window, int row, int column) {
        return window.model()->data(window.model()->index(row, column), Qt::DisplayRole).toString();
    }

    // The row is selected, its page is in and the whole row is inside the table's visible part.
    bool showsSelectedAndInView(HistoryWindow& window, int row) {
        // All the parts are needed: a row can be selected before its page has arrived, and a
        // scroll still waiting in scrollIntent could move the table again after the check. The
        // title cell must lie wholly inside the viewport, so a row cut off at the edge does not
        // pass.
        auto* table = window.table();
        if (!table->selectionModel()->isRowSelected(row) || !window.model()->row(row)) return false;
        const auto shown = table->visualRect(window.model()->index(row, HistoryTableModel::title));
        return !window.state().scrollIntent && table->viewport()->rect().contains(shown);
    }

    // The title shown at a row once its page is in.
    QString loadedTitle(HistoryWindow& window, int row) {
        // The result of the wait is not used: if the page never arrives, the caller's comparison
        // of the title fails and reports the text that was there.
        settle([&] { return window.model()->row(row).has_value(); });
        return cell(window, row, HistoryTableModel::title);
    }

    // Declared first so that Qt's application exists before anything else in the fixture is made
    // and is destroyed after all of it. Windows are locals of the tests and are gone before the
    // fixture is.
    plintha::QtTestApplication application;
    testing::HistoryTestDatabase history;
    std::vector<platform::UUID> tracks;
    // The clock the feature's pauses run on. It stands still unless settle or a test advances it.
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    std::shared_ptr<platform::UserDefaults> settings = platform::UserDefaultsKey::testValue();
    std::shared_ptr<platform::SharedValues> shared = std::make_shared<platform::SharedValues>();
    // Guards the list of published IDs while the publish function appends to it, as that function
    // may run away from the test's thread.
    std::mutex publishedMutex;
    std::vector<std::string> published;
    // Empty while the dependencies are being installed; the constructor's body fills it in
    // afterwards.
    std::shared_ptr<GlobalTrackActionService> trackActions;
    // Starts from the registry's test value and replaces the functions that the window and the
    // track action service use. It is static and touches no member, so it can be called while the
    // fixture is still being built, and a test can take its result and change parts of it.
    static ChannelRegistry registry() {
        auto registry = ChannelRegistryKey::testValue();
        registry.allChannelInstances = [] { return ChannelInstanceList{lastfmInstance()}; };
        registry.observeInstances = [] {
            // The flag belongs to one stream, so every observer gets the list of instances once
            // and then the end of the stream. A flag shared between streams would leave the second
            // observer with nothing.
            auto sent = std::make_shared<bool>(false);
            return AsyncStream<ChannelInstanceList>(
                [sent](std::stop_token) -> std::optional<ChannelInstanceList> {
                    // exchange returns the old value and sets the flag in one step: the first call
                    // sees false and goes on to send the list, the next sees true and ends the
                    // stream.
                    if (std::exchange(*sent, true)) return std::nullopt;
                    return ChannelInstanceList{lastfmInstance()};
                },
                nullptr);
        };
        registry.availableChannels = [] { return std::vector<OutputChannelType>{}; };
        // No channel objects are enabled, so the rows offer what the instance itself allows, and
        // actions supplied by a channel need a test that adds one.
        registry.enabledInstances = [] { return std::vector<OutputChannelPtr>{}; };
        return registry;
    }

    // Stands before the dependencies because their initialiser passes it to the track action
    // client; members are initialised in the order of declaration.
    std::shared_ptr<SilentErrorHandler> errors = std::make_shared<SilentErrorHandler>();
    // Declared last, so the database, clock and settings it hands out already exist when it is set
    // up, and it is taken down before any of them.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<ChannelRegistryKey>(registry());
        values.set<platform::ClockKey>(clock);
        values.set<platform::UserDefaultsKey>(settings);
        values.set<platform::SharedValuesKey>(shared);
        // The date is fixed and does not follow the test clock. However far settle advances, today
        // remains 1 January 2025, almost a year after the newest of the 300 listens.
        values.set<platform::DateGeneratorKey>(
            platform::DateGenerator::constant(testing::storedDate("2025-01-01 00:00:00.000")));
        values.set<TrackDatabaseClientKey>(TrackDatabaseClient::live(history.database()));
        values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(history.queue()));
        // The service is fetched through a function and not passed directly, because it is still
        // null at this point; the function looks it up when an action is carried out.
        values.set<TrackActionClientKey>(TrackActionClient::live([this] { return trackActions; }, errors));
        // Publishing itself is the publisher's; the window sees its record in the database.
        values.set<PublishNowClientKey>(PublishNowClient{
            .publish = [this](const platform::UUID& listenID, const ChannelInstanceID& instanceID) {
                // The publication is stored before its ID is recorded, both under the lock, so an
                // ID in the list stands for a publication already in the database.
                const std::lock_guard lock(publishedMutex);
                history.publish(listenID, instanceID.rawValue);
                published.push_back(instanceID.rawValue);
            }});
    }};
};

// Open, scroll, search, filter, sort by every column, select, like, delete and publish now: after
// each step the window shows what the database holds.
TEST_F(HistoryWindowTest, TheWindowFollowsTheDatabaseThroughTheMainJourney) {
    HistoryWindow window;
    window.resize(1250, 800);
    window.show();
    // The typing and key presses below need a window that has the keyboard focus, so the test
    // stops here if the window does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The fallback is the opposite of the expected value, here and after hiding the window, so a
    // flag that was never written fails the check.
    EXPECT_TRUE(shared->boolValue("isHistoryWindowVisible").value_or(false));

    // Open: the newest listen on top, rows only as far as pages arrived.
    ASSERT_TRUE(settle([&] { return window.state().totalCount == 300 && showsStoredList(window); }));
    EXPECT_EQ(window.statusLine()->text(), "300 listens");
    // 300 listens make six pages of 50. At most two may be loaded after opening, which shows that
    // pages are read as the view needs them.
    EXPECT_LE(window.state().pageCache.pages.size(), 2U);
    const auto newest = stored(window.state().query()).front();
    EXPECT_EQ(loadedTitle(window, 0), QString::fromStdString(newest.title));
    EXPECT_EQ(window.inspector()->emptyMessage()->text(), "Select a listen");

    // Scroll to the end: the last page is read and shown.
    window.table()->scrollToBottom();
    // Pages count from 0, so rows 250 to 299 are page 5.
    ASSERT_TRUE(
        settle([&] { return window.state().pageCache.pages.contains(5) && showsStoredList(window); }));
    const auto all = stored(window.state().query());
    EXPECT_EQ(loadedTitle(window, 299), QString::fromStdString(all.back().title));

    // Search as typed, after the pause.
    window.sidebar()->searchField()->setFocus();
    // The text is in lower case while the stored title is "Song 03", so the search has to ignore
    // case to find that track's 25 listens.
    QTest::keyClicks(window.sidebar()->searchField(), "song 03");
    ASSERT_TRUE(settle([&] { return window.state().searchText == "song 03" && showsStoredList(window); }));
    EXPECT_EQ(window.state().totalCount, 25);
    EXPECT_EQ(window.statusLine()->text(), "25 of 300 listens");
    EXPECT_EQ(loadedTitle(window, 0), "Song 03");

    // Filter by source, then nothing matches: the list's message.
    window.sidebar()->searchField()->clear();
    // The search must be gone before the filters are tried; otherwise the counts below would be
    // those of both combined.
    ASSERT_TRUE(settle([&] { return window.state().searchText.empty() && showsStoredList(window); }));
    window.sidebar()->source()->setFocus();
    QTest::keyClick(window.sidebar()->source(), Qt::Key_Down);
    QTest::keyClick(window.sidebar()->source(), Qt::Key_Down);
    // Raises the combo box's activated signal with index 2, the entry that the state below shows
    // to be the Shazam listens. Setting the current index from code would not emit activated,
    // which Qt keeps for choices by the user.
    window.sidebar()->source()->activated(2);
    ASSERT_TRUE(settle([&] {
        return window.state().sourceFilter == HistorySourceFilter::shazamOnly && showsStoredList(window);
    }));
    // Every tenth of the 300 listens, those with index 9, 19 and so on up to 299, is an import.
    EXPECT_EQ(window.state().totalCount, 30);
    // Entry 1 is today. With the date fixed in 2025 and the listens all from January 2024, nothing
    // is left and the message takes the list's place.
    window.sidebar()->timeWindow()->activated(1);
    ASSERT_TRUE(settle(
        [&] { return window.state().timeWindow == HistoryTimeWindow::today && showsStoredList(window); }));
    EXPECT_EQ(window.state().totalCount, 0);
    EXPECT_EQ(window.emptyMessage()->text(), "No hits found (hehe)");
    EXPECT_TRUE(window.emptyMessage()->isVisible());
    window.sidebar()->timeWindow()->activated(0);
    window.sidebar()->source()->activated(0);
    ASSERT_TRUE(settle([&] {
        return window.state().sourceFilter == HistorySourceFilter::all &&
               window.state().timeWindow == HistoryTimeWindow::allTime && showsStoredList(window);
    }));
    EXPECT_EQ(window.state().totalCount, 300);

    // Sort by each sortable column through its header: the first click's direction, then reversed.
    auto* header = window.table()->horizontalHeader();
    // One click and the sort that must follow from it. The order of the entries matters, since a
    // click on the column already sorted by reverses it, while a click on another column starts in
    // that column's own direction.
    struct SortClick {
        int column;
        HistorySort expected;
    };
    // Title starts ascending and turns on the second click. Plays and heard-at start descending,
    // so the most played and the newest come first. The last entry expects the sort left by the
    // click before it.
    const std::vector<SortClick> clicks{
        {HistoryTableModel::title, {HistorySortColumn::title, SortOrder::forward}},
        {HistoryTableModel::title, {HistorySortColumn::title, SortOrder::reverse}},
        {HistoryTableModel::artist, {HistorySortColumn::artist, SortOrder::forward}},
        {HistoryTableModel::album, {HistorySortColumn::album, SortOrder::forward}},
        {HistoryTableModel::plays, {HistorySortColumn::plays, SortOrder::reverse}},
        {HistoryTableModel::heardAt, {HistorySortColumn::heardAt, SortOrder::reverse}},
        {HistoryTableModel::heardAt, {HistorySortColumn::heardAt, SortOrder::forward}},
        // A symbol column does not sort.
        {HistoryTableModel::liked, {HistorySortColumn::heardAt, SortOrder::forward}},
    };
    for (const auto& click : clicks) {
        // The middle of the section, in the header viewport's coordinates. Near a section's edge
        // the mouse would grab the resize handle instead of clicking the heading.
        const auto x = header->sectionViewportPosition(click.column) + header->sectionSize(click.column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        ASSERT_TRUE(settle([&] {
            // The arrow in the header must agree with the feature's sort, also after the click on
            // a symbol column that Qt by itself would mark as sorted.
            return window.state().sort == click.expected && showsStoredList(window) &&
                   header->sortIndicatorSection() == HistoryTableModel::column(click.expected.column);
        })) << click.column;
        const auto rows = stored(window.state().query());
        EXPECT_EQ(loadedTitle(window, 0), QString::fromStdString(rows.front().title)) << click.column;
        // Sorted by plays, the list has one row per track and not per listen: 12 rows for the 300
        // listens. The status line counts tracks, and the date column's heading changes because a
        // row now stands for many listens.
        if (click.expected.column == HistorySortColumn::plays) {
            EXPECT_EQ(window.state().totalCount, 12);
            EXPECT_EQ(window.statusLine()->text(), "12 tracks");
            EXPECT_EQ(window.model()->headerData(HistoryTableModel::heardAt, Qt::Horizontal, Qt::DisplayRole),
                      "Last heard at");
        }
    }
    // Leaving the sort by plays brings back one row per listen, and the heading with it.
    EXPECT_EQ(window.model()->headerData(HistoryTableModel::heardAt, Qt::Horizontal, Qt::DisplayRole),
              "Heard at");

    // Select with the mouse, then move with the keys; the inspector loads the listen.
    window.table()->scrollToTop();
    // Lets the scroll take effect before the row's rectangle is read, as the click goes to that
    // position in the viewport.
    QApplication::processEvents();
    const auto rowRect = window.table()->visualRect(window.model()->index(0, HistoryTableModel::title));
    QTest::mouseClick(window.table()->viewport(), Qt::LeftButton, {}, rowRect.center());
    // The sort is now oldest first, so row 0 is the first listen the fixture added and row 1 the
    // second.
    const auto first = stored(window.state().query())[0];
    ASSERT_TRUE(settle([&] {
        return window.state().selectedListenID == first.id && window.state().selectedTrackContext.has_value();
    }));
    QTest::keyClick(window.table(), Qt::Key_Down);
    const auto second = stored(window.state().query())[1];
    // The ID changes at once, but the row and the track context are loaded after it. Comparing the
    // row's ID makes sure that the inspector no longer holds the details of the listen selected
    // before.
    ASSERT_TRUE(settle([&] {
        return window.state().selectedListenID == second.id && window.state().selectedListenRow &&
               window.state().selectedListenRow->id == second.id && window.state().selectedTrackContext;
    }));
    EXPECT_TRUE(window.inspector()->likeButton()->isEnabled());

    // Like: the track's sentiment is stored and the row and the table show it.
    const auto wasLiked = window.state().selectedListenRow->isLiked;
    window.inspector()->likeButton()->click();
    ASSERT_TRUE(settle([&] {
        const auto storedRow = historyRow(history.database(), second.id);
        return storedRow && storedRow->isLiked != wasLiked && window.state().selectedListenRow &&
               window.state().selectedListenRow->isLiked != wasLiked && showsStoredList(window);
    }));
    // The button's accessible name tells what the next click would do, so it is "Unlike track"
    // once the track is liked.
    EXPECT_EQ(window.inspector()->likeButton()->accessibleName(), wasLiked ? "Like track" : "Unlike track");

    // Publish now to Last.fm: the publication is stored and the row shows it.
    auto* scrobble = [&]() -> QPushButton* {
        for (auto* button : window.inspector()->channelSection()->findChildren<QPushButton*>()) {
            if (button->text() == "Scrobble now") return button;
        }
        return nullptr;
    }();
    ASSERT_NE(scrobble, nullptr);
    scrobble->click();
    // An empty inFlightPublishes says only that the call has ended. The row's scrobbledTo set
    // shows that the stored publication was read back into the window.
    ASSERT_TRUE(settle([&] {
        return window.state().inFlightPublishes.empty() && window.state().selectedListenRow &&
               window.state().selectedListenRow->scrobbledTo.contains(ChannelInstanceID{"lastfm"}) &&
               showsStoredList(window);
    }));
    // Comparing the whole list also proves that one click published once.
    EXPECT_EQ(published, std::vector<std::string>{"lastfm"});
    EXPECT_TRUE(historyRow(history.database(), second.id)->scrobbledTo.contains(ChannelInstanceID{"lastfm"}));

    // Delete, confirmed: the listen leaves the database and the list.
    window.inspector()->deleteButton()->click();
    // The click deletes nothing yet; it records the listen in pendingDeleteID and opens the alert,
    // and the deletion follows from the alert's own button.
    ASSERT_TRUE(settle([&] { return window.inspector()->deleteAlert() != nullptr; }));
    EXPECT_EQ(window.state().pendingDeleteID, second.id);
    auto* alert = window.inspector()->deleteAlert();
    for (auto* button : alert->buttons()) {
        if (button->text() == "Delete") button->click();
    }
    // The stored row must be gone and the count down by one, so neither a row merely hidden in the
    // table nor a deletion the list missed would pass.
    ASSERT_TRUE(settle([&] {
        return !historyRow(history.database(), second.id) && window.state().totalCount == 299 &&
               showsStoredList(window);
    }));
    EXPECT_FALSE(window.state().pendingDeleteID);
    EXPECT_EQ(window.inspector()->deleteAlert(), nullptr);
    EXPECT_EQ(window.statusLine()->text(), "299 listens");

    window.hide();
    EXPECT_FALSE(shared->boolValue("isHistoryWindowVisible").value_or(true));
}

// Closed and opened again through the scene registry, the window is a new one: it shows the list
// as stored now, below the first page too, from the initial search and filters.
TEST_F(HistoryWindowTest, AWindowOpenedAgainShowsTheStoredListFromTheInitialFilters) {
    SceneRegistry scenes;
    // A guarded pointer, because the registry owns the window: it turns null when the window is
    // destroyed, which is how the test sees that the second window is not the first one again.
    QPointer<HistoryWindow> window;
    scenes.registerScene(AppScene::history, [&window] {
        auto made = std::make_unique<HistoryWindow>();
        made->resize(1250, 800);
        // Taken before the ownership passes to the registry, as the unique pointer is empty after
        // it is returned.
        window = made.get();
        return made;
    });
    ASSERT_TRUE(scenes.open(AppScene::history));
    ASSERT_TRUE(settle([&] { return window->state().totalCount == 300 && showsStoredList(*window); }));
    window->table()->scrollToBottom();
    ASSERT_TRUE(
        settle([&] { return window->state().pageCache.pages.contains(5) && showsStoredList(*window); }));
    // Leaves the first window with a filter other than the initial one, so that a filter carried
    // over would show. 300 listens less the 30 imports are 270.
    window->send(Feature::SourceFilterChanged{HistorySourceFilter::localOnly});
    ASSERT_TRUE(settle([&] { return window->state().totalCount == 270 && showsStoredList(*window); }));

    window->close();
    // Objects marked for deleteLater are destroyed when their deferred delete event is delivered.
    // Sending those events here does it now, without waiting for the event loop to return.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());
    // Older listens than any shown: they go to the end of the list, far below the first page.
    for (int index = 0; index < 5; ++index)
        history.addListen(tracks[1], fmt::format("2023-12-0{} 00:00:00.000", index + 1));

    ASSERT_TRUE(scenes.open(AppScene::history));
    // 300 listens and the five just added. A list remembered from the first window would still
    // count 300.
    ASSERT_TRUE(settle([&] { return window->state().totalCount == 305 && showsStoredList(*window); }));
    EXPECT_EQ(window->state().sourceFilter, HistorySourceFilter::all);
    EXPECT_EQ(window->sidebar()->source()->currentIndex(), 0);
    window->table()->scrollToBottom();
    // Rows 300 to 304 are the start of page 6, which did not exist while the first window was
    // open.
    ASSERT_TRUE(
        settle([&] { return window->state().pageCache.pages.contains(6) && showsStoredList(*window); }));
    EXPECT_EQ(loadedTitle(*window, 304),
              QString::fromStdString(stored(window->state().query()).back().title));
}

// The History window opened again, here or in a later run, comes back with the frame it was
// closed with.
TEST_F(HistoryWindowTest, AWindowOpenedAgainKeepsTheFrameItWasClosedWith) {
    SceneRegistry scenes;
    QPointer<HistoryWindow> window;
    // Unlike in the test above, the function sets no size, so a size found after opening again
    // comes from the frame that was kept.
    scenes.registerScene(AppScene::history, [&window] {
        auto made = std::make_unique<HistoryWindow>();
        window = made.get();
        return made;
    });
    ASSERT_TRUE(scenes.open(AppScene::history));
    // The size is changed after opening, so what has to be kept is the frame at closing and not
    // the one the window opened with.
    window->resize(1320, 860);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());

    ASSERT_TRUE(scenes.open(AppScene::history));
    EXPECT_EQ(window->size(), QSize(1320, 860));
}

// The columns fill the table's width, the symbol columns stay 20 pixels wide, and a width the user
// drags stays, never below its column's minimum, until the window's width changes.
TEST_F(HistoryWindowTest, TheColumnsFillTheTableAndKeepTheUsersWidthsAboveTheirMinimums) {
    HistoryWindow window;
    window.resize(1250, 800);
    window.show();
    ASSERT_TRUE(settle([&] { return window.state().totalCount == 300; }));
    auto* header = window.table()->horizontalHeader();
    // Added up anew on each call, since the sections change width when the window does. The symbol
    // columns are included, so an equal sum means that no gap and no overhang is left.
    const auto columnsWidth = [&] {
        int sum = 0;
        for (int column = 0; column < HistoryTableModel::columns; ++column)
            sum += header->sectionSize(column);
        return sum;
    };
    EXPECT_EQ(header->sectionSize(HistoryTableModel::liked), 20);
    EXPECT_EQ(header->sectionSize(HistoryTableModel::imported), 20);
    EXPECT_EQ(columnsWidth(), window.table()->viewport()->width());

    // A width of 40 is below what the column allows and ends up as 130, its minimum.
    header->resizeSection(HistoryTableModel::heardAt, 40);
    EXPECT_EQ(header->sectionSize(HistoryTableModel::heardAt), 130);
    // Larger than the title's present width, and so free of any minimum. The events are run before
    // the check because a layout still waiting could otherwise put the old width back later.
    const int widened = header->sectionSize(HistoryTableModel::title) + 150;
    header->resizeSection(HistoryTableModel::title, widened);
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(HistoryTableModel::title), widened);
    const int artistBefore = header->sectionSize(HistoryTableModel::artist);

    window.resize(1400, 800);
    // A new window width shares the space out again, and the columns fill the table exactly as
    // they did at first.
    ASSERT_TRUE(settle([&] { return columnsWidth() == window.table()->viewport()->width(); }));
    // Of the space past 100 pixels for the title and 80 for the artist, the title must get more
    // than twice as much. A title 400 pixels wide leaves 300, so the artist has to stay below 80 +
    // 150 = 230.
    EXPECT_GT(header->sectionSize(HistoryTableModel::title) - 100,
              2 * (header->sectionSize(HistoryTableModel::artist) - 80));
    EXPECT_GE(header->sectionSize(HistoryTableModel::artist), artistBefore);
    EXPECT_EQ(header->sectionSize(HistoryTableModel::liked), 20);

    EXPECT_FALSE(window.inspectorToggle()->icon().isNull());
    EXPECT_EQ(window.sidebar()->searchField()->actions().size(), 1);
}

// From the keyboard alone: Tab leaves the table for the inspector's controls, Delete on a selected
// row asks before deleting it, and picking the time window already shown reads nothing again.
TEST_F(HistoryWindowTest, TheKeyboardReachesTheInspectorAndDeletesTheSelectedListen) {
    HistoryWindow window;
    window.resize(1250, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(settle([&] { return window.state().totalCount == 300 && showsStoredList(window); }));
    const auto first = stored(window.state().query())[0];
    window.table()->setFocus();
    // Selects through the feature and marks the selection as made by keyboard. The focus stays in
    // the table, where the Tab presses begin.
    window.send(Feature::RowSelected{first.id, Feature::SelectionSource::keyboard});
    // The detail pane's controls come with the listen's row, which may arrive after its context.
    ASSERT_TRUE(settle([&] {
        return window.state().selectedTrackContext.has_value() &&
               window.state().selectedListenRow.has_value();
    }));

    std::vector<QWidget*> reached;
    // Each Tab goes to the widget that has the focus at that moment, as it would for a user. A
    // table that kept Tab for moving between its cells would fill the list with itself and never
    // reach the inspector.
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    const auto wasReached = [&](QWidget* control) {
        return std::ranges::find(reached, control) != reached.end();
    };
    EXPECT_TRUE(wasReached(window.inspector()->likeButton()));
    EXPECT_TRUE(wasReached(window.inspector()->deleteButton()));
    EXPECT_TRUE(wasReached(window.inspectorToggle()));

    // The generation is compared across the choice below; an unchanged number means that no new
    // query was started.
    const auto generation = window.state().queryGeneration;
    // Qt emits activated also when the user picks the entry already shown, so the signal alone
    // does not mean that something changed.
    window.sidebar()->timeWindow()->activated(window.sidebar()->timeWindow()->currentIndex());
    int rounds = 0;
    // Waits for a length of time and not for a result: the condition holds at its 21st call, after
    // 20 turns and so one second on the feature's clock, enough turns for a needless query to show
    // itself.
    settle([&] { return ++rounds > 20; });
    EXPECT_EQ(window.state().queryGeneration, generation);

    window.table()->setFocus();
    QTest::keyClick(window.table(), Qt::Key_Delete);
    // The key opens the same alert as the inspector's button. The listen is still stored and
    // merely marked as pending.
    ASSERT_TRUE(settle([&] { return window.inspector()->deleteAlert() != nullptr; }));
    EXPECT_EQ(window.state().pendingDeleteID, first.id);
}

// The inspector shows the listen's artwork, over loopback, fitted in its square and blurred behind
// the column; a listen without artwork shows the placeholder; a window that goes stops the
// download it was waiting for at once.
TEST_F(HistoryWindowTest, TheInspectorShowsTheListenArtworkAndAWindowThatGoesStopsItsDownload) {
    // Serves one picture at once and holds the answer to the other, so a download can be caught
    // while it is still running.
    testing::ArtworkTestServer server;
    const auto withArtwork = history.addListen(
        history.addTrack({.title = "Cover", .artist = "Artist", .artworkURL = server.url("/artwork.png")}),
        "2024-06-01 00:00:00.000");
    const auto withHeldArtwork = history.addListen(
        history.addTrack({.title = "Held", .artist = "Artist", .artworkURL = server.url("/held.png")}),
        "2024-06-02 00:00:00.000");
    // The last row of the initial query is the oldest listen, which comes from the fixture, and
    // the fixture's tracks have no artwork address.
    const auto withoutArtwork = stored(HistoryFeature::State{}.query()).back().id;
    // Declared before the window, so it is still there when the window is destroyed, also if an
    // assertion leaves the test early.
    ArtworkLoader loader;
    auto window = std::make_unique<HistoryWindow>(&loader);
    window->resize(1250, 800);
    window->show();
    ASSERT_TRUE(settle([&] { return window->state().totalCount == 302; }));
    auto* inspector = window->inspector();

    window->send(Feature::RowSelected{withArtwork, Feature::SelectionSource::pointer});
    ASSERT_TRUE(settle([&] { return !inspector->artworkView()->artwork().isNull(); }));
    // The view gives back the picture in its own size of 2 by 2 pixels; fitting it into the square
    // happens when it is shown.
    EXPECT_EQ(inspector->artworkView()->artwork().size(), QSize(2, 2));
    // Paints the window into an image at once, so the backdrop is looked at after a paint with the
    // current listen and size.
    window->grab();
    EXPECT_EQ(inspector->backdrop().size(), inspector->size());

    window->send(Feature::RowSelected{withoutArtwork, Feature::SelectionSource::pointer});
    // Waits for the new listen's row, because the picture of the one before it may stay until
    // then.
    ASSERT_TRUE(settle([&] { return window->state().selectedListenRow->id == withoutArtwork; }));
    EXPECT_TRUE(inspector->artworkView()->artwork().isNull());
    window->grab();
    EXPECT_TRUE(inspector->backdrop().isNull());

    // With the answer held back, the download stays open and the count of 1 below is certain when
    // the window goes.
    window->send(Feature::RowSelected{withHeldArtwork, Feature::SelectionSource::pointer});
    ASSERT_TRUE(settle([&] { return server.heldRequestArrived(); }));
    EXPECT_EQ(loader.downloadCount(), 1);
    window.reset();
    // No turn of the event loop lies between the reset and this check, so the download has to be
    // dropped by the destruction itself and not by a later event.
    EXPECT_EQ(loader.downloadCount(), 0);
}

// A scrobble to a server that takes its time shows its progress, and its failure in full.
TEST_F(HistoryWindowTest, AScrobbleNowShowsItsProgressAndThenTheWholeFailure) {
    // Set by the test and read by the publish function, which waits on another thread; hence
    // atomic.
    std::atomic<bool> release = false;
    // Far too long for one line and closed by a marker, so a text cut short or elided anywhere
    // fails the comparison.
    const std::string failure = "The server did not answer: " + std::string(400, 'x') + " (end)";
    // An inner scope that replaces the publisher alone; the rest still comes from the fixture. It
    // is opened before the window, so the window's feature publishes through it.
    platform::DependencyScope slowServer{[&](platform::DependencyValues& values) {
        values.set<PublishNowClientKey>(
            PublishNowClient{.publish = [&](const platform::UUID&, const ChannelInstanceID&) {
                while (!release)
                    std::this_thread::sleep_for(1ms);
                throw std::runtime_error(failure);
            }});
    }};
    HistoryWindow window;
    window.resize(1250, 800);
    window.show();
    // The instances arrive by a stream of their own, independent of the listens, and the scrobble
    // button needs both.
    ASSERT_TRUE(
        settle([&] { return window.state().totalCount == 300 && !window.state().instances.empty(); }));
    const auto listen = stored(window.state().query())[0];
    window.send(Feature::RowSelected{listen.id, Feature::SelectionSource::pointer});
    // Searched anew on each call and never kept, because the section swaps its widgets as the
    // publication goes on: the button makes way for the progress bar and comes back after the
    // failure.
    const auto scrobbleButton = [&]() -> QPushButton* {
        for (auto* button : window.inspector()->channelSection()->findChildren<QPushButton*>()) {
            if (button->text() == "Scrobble now") return button;
        }
        return nullptr;
    };
    ASSERT_TRUE(settle([&] { return scrobbleButton() != nullptr; }));
    scrobbleButton()->click();
    ASSERT_TRUE(settle([&] {
        return window.inspector()->channelSection()->findChild<QProgressBar*>("scrobbleProgress") != nullptr;
    }));
    EXPECT_EQ(scrobbleButton(), nullptr);

    // Until now the publication could not end, so the progress was seen while it was truly
    // running. From here it throws, and the label must appear.
    release = true;
    QLabel* error = nullptr;
    ASSERT_TRUE(settle([&] {
        error = window.inspector()->channelSection()->findChild<QLabel*>("channelError");
        return error != nullptr;
    }));
    EXPECT_EQ(error->text().toStdString(), failure);
    // QWIDGETSIZE_MAX is Qt's value for no limit, so the label may grow to as many lines as the
    // message needs.
    EXPECT_GE(error->maximumHeight(), QWIDGETSIZE_MAX);
    // A failure does not use up the action; the user can scrobble again.
    EXPECT_NE(scrobbleButton(), nullptr);
}

// Titles, artists and albums are shown as written in their tooltips, never as markup.
TEST_F(HistoryWindowTest, OutsideTextInTooltipsIsShownAsWritten) {
    // Dated after all the other listens, which puts it in row 0, where the tooltips are read.
    history.addListen(history.addTrack({.title = "<b>Bold</b> & <i>co</i>", .artist = "<a href='x'>A</a>"}),
                      "2026-01-01 00:00:00.000");
    HistoryWindow window;
    window.show();
    ASSERT_TRUE(
        settle([&] { return window.state().totalCount == 301 && window.model()->row(0).has_value(); }));
    const auto tooltip = [&](int column) {
        return window.model()->data(window.model()->index(0, column), Qt::ToolTipRole).toString();
    };
    // Renders the tooltip as rich text and takes the plain text back, as a reader would see it.
    // Escaped markup returns as it was written; unescaped, the first title would come out as "Bold
    // & co".
    QTextDocument shown;
    shown.setHtml(tooltip(HistoryTableModel::title));
    EXPECT_EQ(shown.toPlainText(), "<b>Bold</b> & <i>co</i>");
    shown.setHtml(tooltip(HistoryTableModel::artist));
    EXPECT_EQ(shown.toPlainText(), "<a href='x'>A</a>");
}

// Qt empties the table's selection on every reset; the feature keeps its selection through a
// reload and the row is selected again where it now stands.
TEST_F(HistoryWindowTest, AReloadKeepsTheSelectionAndAScrollRequestIsCarriedOutOnce) {
    HistoryWindow window;
    window.resize(1250, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(settle([&] { return window.state().totalCount == 300 && showsStoredList(window); }));
    // Row 3 of the newest-first list. The row number is used below to follow the listen as others
    // push it down.
    const auto target = stored(window.state().query())[3];
    window.send(Feature::RowSelected{target.id, Feature::SelectionSource::pointer});
    ASSERT_TRUE(settle([&] { return window.table()->selectionModel()->isRowSelected(3); }));

    std::vector<std::optional<platform::UUID>> selections;
    // Begins once the selection has settled, so every value recorded from here on must be the
    // target. The returned observation is held in a variable because the callback is to run until
    // the end of the test.
    const auto observation = window.observe([&] { selections.push_back(window.state().selectedListenID); });
    // A new listen: the count changes, the table resets and the listen moves down one row.
    history.addListen(tracks[0], "2025-06-01 00:00:00.000");
    ASSERT_TRUE(settle([&] { return window.state().totalCount == 301 && showsStoredList(window); }));
    // The new listen is the newest and takes row 0, so the target goes from row 3 to row 4.
    ASSERT_TRUE(settle([&] { return window.table()->selectionModel()->isRowSelected(4); }));
    // A search that keeps every listen: the count stays, the pages are read anew, and while they
    // are away the table shows no selection without the feature losing its own.
    window.send(Feature::SearchTextChanged{"song"});
    ASSERT_TRUE(settle([&] { return window.state().searchText == "song" && showsStoredList(window); }));
    ASSERT_TRUE(settle([&] { return window.table()->selectionModel()->isRowSelected(4); }));
    ASSERT_FALSE(selections.empty());
    // Looks at every state on the way and not only at the last one: a selection lost and then
    // restored would appear here as an empty value.
    for (const auto& selection : selections)
        EXPECT_EQ(selection, target.id);

    // A scroll request far down the list waits for nothing but its row count and is consumed once.
    window.send(Feature::SelectionScrollConsumed{});
    window.send(Feature::SelectionScrollRequested{280, std::nullopt});
    // The window reports a scroll it has carried out back to the feature, which then clears the
    // request. An intent left in the state would be a request still to be met.
    ASSERT_TRUE(settle([&] { return !window.state().scrollIntent.has_value(); }));
    EXPECT_GT(window.table()->verticalScrollBar()->value(), 0);
}

// The widget's "Open in Orvell": the History window comes up at the listen, far down the list,
// whether it was closed, filtered so that the listen was hidden, or had a search being typed.
TEST_F(HistoryWindowTest, ARevealedListenIsSelectedAndInViewHoweverTheWindowWas) {
    // Read before there is a window, with the query of an initial state. That is the order a
    // reveal must come back to, since it clears the filters and the search.
    const auto all = stored(Feature::State{}.query());
    // The first row of page 5, as 250 / 50 = 5, so the selection has to fetch a page that opening
    // the window does not load.
    const int row = 250;
    const auto target = all[row];
    {
        // Closed: the window is made and shown, and the reveal comes before its first page.
        HistoryWindow window;
        window.resize(1250, 800);
        window.show();
        // No events have run since the window was made, so the row's place and the number of rows
        // are still unknown, and the request has to wait for them.
        window.reveal(target.id);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(settle([&] { return showsSelectedAndInView(window, row); }))
            << "scrolled to " << window.table()->verticalScrollBar()->value();
        EXPECT_EQ(window.state().inspectorListenID, target.id);
    }

    HistoryWindow window;
    window.resize(1250, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(settle([&] { return window.state().totalCount == 300 && showsStoredList(window); }));
    // Filters that hide the listen, and a search that does.
    window.sidebar()->source()->activated(2);
    // Row 250 is listen 299 - 250 = 49, itself one of the imports, so it passes the Shazam filter.
    // It is the time window and the search below that hide it.
    window.sidebar()->timeWindow()->activated(1);
    window.send(Feature::SearchTextChanged{"no such song"});
    ASSERT_TRUE(settle([&] { return window.state().totalCount == 0 && showsStoredList(window); }));
    window.reveal(target.id);
    EXPECT_TRUE(settle([&] { return showsSelectedAndInView(window, row); }));
    EXPECT_FALSE(window.state().hasActiveFilters());
    // The controls have to follow the state as well; a field that kept its text would show a
    // search no longer in force.
    EXPECT_EQ(window.sidebar()->searchField()->text(), "");
    EXPECT_EQ(window.sidebar()->timeWindow()->currentIndex(), 0);
    EXPECT_EQ(window.sidebar()->source()->currentIndex(), 0);
    EXPECT_EQ(window.statusLine()->text(), "300 listens");

    // A search typed but not yet run is dropped with the rest.
    window.table()->scrollToTop();
    window.sidebar()->searchField()->setFocus();
    // No settle follows the typing, so the search is still in its pause when the reveal comes.
    QTest::keyClicks(window.sidebar()->searchField(), "song 03");
    // Row 120 is listen 179, a Song 01. The search for "song 03" would hide it, so it cannot stay
    // in view if the typed text is applied after the reveal.
    const int other = 120;
    window.reveal(all[other].id);
    EXPECT_TRUE(settle([&] { return showsSelectedAndInView(window, other); }));
    // Moves the clock a further second past the typing, beyond the turns settle has already made.
    clock->advance(1s);
    EXPECT_TRUE(settle([&] { return showsSelectedAndInView(window, other); }));
    EXPECT_EQ(window.state().searchText, "");
    EXPECT_EQ(window.sidebar()->searchField()->text(), "");
}

// An Apple Music instance whose open-track action fails.
class FailingLinkChannel final : public OutputChannel {
public:
    FailingLinkChannel() : OutputChannel(ChannelInstanceID{"appleMusic"}, "Apple Music") {}
    ChannelType channelType() const override { return ChannelType::appleMusic; }
    bool isConfigured() const override { return true; }
    // One action, available and enabled for every track, so the row always offers a live button
    // and the failure comes from carrying it out.
    std::vector<ChannelTrackAction> trackActions() const override {
        return {{.id = "open",
                 .label = ChannelTrackAction::fixedLabel("Open in Apple Music"),
                 .systemImage = std::nullopt,
                 .isAvailable = [](const TrackWithContext&) { return true; },
                 .isEnabled = [](const TrackWithContext&) { return true; },
                 .perform =
                     [](const TrackWithContext&, std::stop_token) {
                         // Thrown when the action is performed. The test looks for this exact text
                         // in the log.
                         throw std::runtime_error("The track is not in the catalogue.");
                     },
                 .subActions = {}}};
    }
    // Succeeds without doing anything, which leaves the action as this channel's one source of
    // failure.
    void write(const TrackWithContext&, std::stop_token) const override {}
};

// A row action runs off the window, and what goes wrong in it is logged, not lost.
TEST_F(HistoryWindowTest, AFailingOpenTrackActionIsLogged) {
    ChannelInstance appleMusic;
    appleMusic.instanceID = ChannelInstanceID{"appleMusic"};
    appleMusic.channelType = ChannelType::appleMusic;
    appleMusic.isEnabled = true;
    // Starts from the fixture's registry and puts Apple Music in the place of Last.fm, both in the
    // list of instances and in the stream, so that the two agree.
    const platform::DependencyScope scope{[&](platform::DependencyValues& values) {
        auto withAppleMusic = registry();
        withAppleMusic.allChannelInstances = [appleMusic] { return ChannelInstanceList{appleMusic}; };
        withAppleMusic.observeInstances = [appleMusic] {
            auto sent = std::make_shared<bool>(false);
            return AsyncStream<ChannelInstanceList>(
                [sent, appleMusic](std::stop_token) -> std::optional<ChannelInstanceList> {
                    if (std::exchange(*sent, true)) return std::nullopt;
                    return ChannelInstanceList{appleMusic};
                },
                nullptr);
        };
        // Supplies the channel object whose actions the row offers; the instance alone carries no
        // open action.
        withAppleMusic.enabledInstances = [] {
            return std::vector<OutputChannelPtr>{std::make_shared<FailingLinkChannel>()};
        };
        withAppleMusic.isInstanceConfigured = [](const ChannelInstanceID&) { return true; };
        values.set<ChannelRegistryKey>(withAppleMusic);
    }};
    // Installed before the window exists, so it captures whatever is logged from the window's
    // start to the end of the test.
    platform::ScopedCapturingSystemLog log;
    HistoryWindow window;
    window.resize(1250, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(
        settle([&] { return window.state().totalCount == 300 && window.state().instances.size() == 1; }));
    const auto listen = stored(window.state().query())[0];
    window.send(Feature::RowSelected{listen.id, Feature::SelectionSource::pointer});
    QPushButton* open = nullptr;
    ASSERT_TRUE(settle([&] {
        for (auto* button : window.inspector()->channelSection()->findChildren<QPushButton*>()) {
            // The row's button has a text of its own, "Open track", and not the label the channel
            // gives its action.
            if (button->text() == "Open track") open = button;
        }
        return open != nullptr;
    }));
    EXPECT_TRUE(open->isEnabled());
    open->click();
    // The click returns before the action has failed, so the log is searched on every turn until
    // the message is there.
    ASSERT_TRUE(settle([&] {
        for (const auto& entry : log.entries()) {
            if (entry.message.find("The track is not in the catalogue.") != std::string::npos) return true;
        }
        return false;
    }));
}

// The import sheet over a Shazam library file: the switches, the progress as it comes, and the
// summary; the imported listens are in the list afterwards.
TEST_F(HistoryWindowTest, TheImportSheetImportsALibraryWithProgressAndASummary) {
    platform::TemporaryDirectory folder{"shazam-library"};
    const testing::ShazamLibraryTestStore library(folder.path() / "ShazamLibrary.sqlite");
    // Each row gets its own key, recognition ID, Shazam key and title, and a date one hour after
    // the last. Three rows alike in these would risk being counted as duplicates and not as three
    // new tracks.
    for (std::int64_t pk = 1; pk <= 3; ++pk) {
        auto row = testing::completeRow();
        row.pk = pk;
        row.recognitionID = fmt::format("RECOGNITION-{}", pk);
        row.shazamKey = fmt::format("{}", 1000 + pk);
        row.title = fmt::format("Imported {}", pk);
        *row.date += static_cast<double>(pk) * 3600;
        library.insert(row);
    }
    // The real importer, writing to the same database as the window reads, so the imported listens
    // can appear in its list. The function names no channel for any source.
    const ShazamLibraryImporter importer(
        history.queue(), platform::UUIDGenerator::random(),
        [](ListenSource) { return std::vector<ChannelInstanceID>{}; },
        std::make_shared<SilentErrorHandler>());
    const platform::DependencyScope importScope{[&](platform::DependencyValues& values) {
        values.set<ShazamImportClientKey>(
            ShazamImportClient::live(importer, ShazamLibraryReader::live(library.file())));
    }};

    HistoryWindow window;
    window.resize(1250, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(settle([&] { return window.state().totalCount == 300; }));

    // Escape closes the sheet and leaves the settings alone.
    window.sidebar()->importButton()->click();
    ASSERT_TRUE(settle([&] { return window.importSheet() != nullptr; }));
    // Changes a switch and then leaves with Escape, which shows that the choice lives in the open
    // sheet until an import is started.
    window.importSheet()->scrobbleSwitch()->click();
    EXPECT_TRUE(
        std::get<ShazamImportFeature::ConfigState>(window.state().importSheet->phase).scrobbleImported);
    QTest::keyClick(window.importSheet(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return window.importSheet() == nullptr; }));
    EXPECT_FALSE(settings->boolValue("scrobbleImportedTracks"));

    window.sidebar()->importButton()->click();
    ASSERT_TRUE(settle([&] { return window.importSheet() != nullptr; }));
    auto* sheet = window.importSheet();
    // A new sheet starts from the stored settings, where the switch of the cancelled one has left
    // no trace.
    EXPECT_FALSE(sheet->scrobbleSwitch()->isChecked());
    sheet->mirrorSwitch()->click();
    std::vector<QString> progress;
    // The observer runs after the window has rendered, so the label already has the text of the
    // new state. It runs for every change, also with no sheet or before the import starts, hence
    // the checks for the sheet and for a visible label.
    const auto observation = window.observe([&] {
        if (window.importSheet() != nullptr &&
            window.importSheet()->progressLabel()->isVisibleTo(window.importSheet()))
            progress.push_back(window.importSheet()->progressLabel()->text());
    });
    // Return presses the sheet's main button: here it starts the import, and after the result it
    // closes the sheet.
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(settle([&] {
        return window.state().importSheet &&
               std::holds_alternative<ShazamImportFeature::ResultState>(window.state().importSheet->phase);
    }));
    // A reference into the window's state, good until the state next changes; the checks that use
    // it come before any further key press or settle.
    const auto& result = std::get<ShazamImportFeature::ResultState>(window.state().importSheet->phase);
    // The outcome holds either a summary or something else, such as a failure. get_if gives null
    // for the latter, so a failed import stops at the assertion.
    const auto* summary = std::get_if<ShazamImportClient::ImportSummary>(&result.outcome);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->listensAdded, 3);
    EXPECT_EQ(sheet->resultTitle()->text(), "Import Complete");
    EXPECT_EQ(sheet->resultText()->text(), "Imported 3 listens (3 new tracks). Skipped 0 duplicates.");
    // Updates may be merged on the way, so only the last text is fixed: three of three.
    EXPECT_EQ(progress.back(), "Processing 3 of 3");
    // Starting the import is what stores the switch, in contrast to the sheet closed with Escape.
    EXPECT_EQ(settings->boolValue("mirrorNewShazamEntries"), true);
    // Asks whether the button would be seen if the sheet were on screen; there is nothing to retry
    // after a success.
    EXPECT_FALSE(sheet->retryButton()->isVisibleTo(sheet));

    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return window.importSheet() == nullptr; }));
    // The 300 listens and the three imported ones, in the list without the window being opened
    // again.
    ASSERT_TRUE(settle([&] { return window.state().totalCount == 303 && showsStoredList(window); }));
}

} // namespace
} // namespace orvell
