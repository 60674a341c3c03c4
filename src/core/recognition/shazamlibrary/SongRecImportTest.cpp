/*
 * Runs the import of a SongRec history end to end, from CSV files in a test home to rows in the
 * application's database. The tests go through the import client, which is called once per run,
 * and through the mirror service, which synchronises on start and again when the files change.
 * Helpers generate rows with predictable songs and times, so expected totals follow from the two
 * row constants. The mirror tests move a test clock past the debounce and count the requests for
 * changes to learn when a synchronisation has ended. The large test runs in real time and stops
 * the import partway.
 */
#include "core/recognition/shazamlibrary/ShazamImportClient.h"
#include "core/recognition/shazamlibrary/ShazamLibraryMirrorService.h"
#include "core/recognition/shazamlibrary/SongRecLibrary.h"

#include "core/database/ListenEvent.h"
#include "core/database/Record.h"
#include "core/database/Track.h"
#include "core/database/TrackDatabaseHistory.h"
#include "core/recognition/shazamlibrary/testing/SongRecTestHome.h"
#include "platform/concurrency/TestClock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using testing::SongRecTestHome;

// The expected totals divide these numbers: rowCount has to be a multiple of songCount, here 5
// listens a song, and songCount a multiple of 6, so that one row in six has no track key.
constexpr int rowCount = 300;
constexpr int songCount = 60;
// 2026-12-17 14:10:11 UTC.
constexpr std::time_t firstRecognition = 1'797'516'611;
constexpr std::string_view header = "song_name,album,track_key,release_year,genre,recognition_date\n";

// A date as SongRec writes it in the C locale: "%c" of the local time.
std::string songRecDate(std::time_t seconds) {
    // Converted with the process's time zone, the same one in which the reader takes the text back
    // to UTC.
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // A locale object of its own keeps the English day and month names whatever locale the process
    // uses, without changing that locale for other threads.
    const locale_t c = ::newlocale(LC_TIME_MASK, "C", nullptr);
    char text[64];
    const auto length = ::strftime_l(text, sizeof text, "%c", &local, c);
    ::freelocale(c);
    // strftime_l returns the length without the closing NUL. The text has 24 characters, as in
    // "Thu Dec 17 15:10:11 2026", so it fits the buffer.
    return std::string(text, length);
}

// Every sixth song comes from before track keys were written.
std::string row(int index) {
    // Rows are three minutes apart and the songs repeat after 60 rows. Index 67, for example, is
    // song 7 again: "Artist 7 - Song, No. 7" with key 1007. The comma in the name and the quotes
    // in the album make the CSV quoting matter.
    const int song = index % songCount;
    return testing::csvLine({"Artist " + std::to_string(song % 20) + " - Song, No. " + std::to_string(song),
                             "Album \"" + std::to_string(song) + "\"",
                             song % 6 == 0 ? "" : std::to_string(1000 + song), "2020", "Pop",
                             songRecDate(firstRecognition + index * 180)});
}

// The reader as the mirror sees it, telling when the observation asks for its next change: the
// synchronisations before have ended then.
class ObservedReader {
public:
    explicit ObservedReader(ShazamLibraryReader inner) : inner_(std::move(inner)) {}

    // Snapshots pass straight through; only the changes are wrapped. Both callbacks share the
    // inner source, which lives as long as either of them. They also hold `this`, so the observer
    // must outlive the reader and the streams made from it.
    ShazamLibraryReader reader() {
        return {.snapshot = inner_.snapshot, .changes = [this] {
                    auto source = std::make_shared<ShazamLibraryChanges>(inner_.changes());
                    return ShazamLibraryChanges(
                        [this, source](std::stop_token stop) {
                            {
                                // The lock ends before next() is called: that call may wait for a
                                // long time, and waitForRequests needs the mutex meanwhile.
                                std::lock_guard lock(mutex_);
                                ++requests_;
                            }
                            changed_.notify_all();
                            return source->next(std::move(stop));
                        },
                        [source] { source->finish(); });
                }};
    }

    bool waitForRequests(int count, std::chrono::milliseconds guard = 10s) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before waiting, so a request that came earlier is not missed.
        // False means that the guard, in real time, ran out.
        return changed_.wait_for(lock, guard, [&] { return requests_ >= count; });
    }

private:
    ShazamLibraryReader inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int requests_ = 0;
};

// The library mirror, running on a test clock over `reader` with the setting on.
class RunningMirror {
public:
    // The reader handed to the mirror points into observed_, which is therefore declared, and so
    // built, before mirror_. The setting is turned on in the body, before start() asks for it.
    RunningMirror(const ShazamLibraryImporter& importer, ShazamLibraryReader reader,
                  const std::shared_ptr<platform::UserDefaults>& settings)
        : observed_(std::move(reader)), mirror_(importer, observed_.reader(), settings) {
        settings->set(ShazamLibraryMirrorService::mirrorSettingKey, true);
    }
    // Stops the mirror while the clock and the observer it uses still exist; the members are
    // destroyed after this body.
    ~RunningMirror() { mirror_.stop(); }
    RunningMirror(const RunningMirror&) = delete;
    RunningMirror& operator=(const RunningMirror&) = delete;

    // Returns once the first synchronisation has ended and the mirror waits for changes.
    bool start() {
        mirror_.startIfEnabled();
        return observed_.waitForRequests(1);
    }

    // Returns once the synchronisation that the files' change brings has ended. Writing a file
    // may touch it more than once; events handled late move the element on by another debounce.
    bool synchronisesAfterAChange() {
        // Call start() first, and this once per object: it waits for the second request in total,
        // which a further change would find already counted. The clock moves only when something
        // sleeps on it, since time advanced earlier would not count towards a debounce that has
        // not begun.
        if (!clock_->waitForSleepers(1)) return false;
        clock_->advance(500ms);
        // Up to 20 rounds, each waiting one second of real time and then moving the test clock by
        // another 500 ms, for a debounce that began again after the last advance.
        for (int step = 0; step < 20 && !observed_.waitForRequests(2, 1s); ++step)
            clock_->advance(500ms);
        return observed_.waitForRequests(2);
    }

private:
    // The clock and the dependency scope come before mirror_, so the test clock is in place while
    // the mirror is being built and until it is gone.
    std::shared_ptr<platform::TestClock> clock_ = std::make_shared<platform::TestClock>();
    platform::DependencyScope dependencies_{
        [this](platform::DependencyValues& values) { values.set<platform::ClockKey>(clock_); }};
    ObservedReader observed_;
    ShazamLibraryMirrorService mirror_;
};

class SongRecImportTest : public ::testing::Test {
protected:
    SongRecImportTest() {
        // The members are already built when this body runs, so `reader` exists before the files
        // below are written and has to pick up their content when it is used.
        diagnostics.start();
        std::string history(header);
        for (int index = 0; index < rowCount; ++index)
            history += row(index);
        SongRecTestHome::write(home.songRecFolder() / "song_history.csv", history);
        // One favourite, row 7. Its key 1007 also belongs to rows 67, 127, 187 and 247, so five
        // listens are expected to be liked.
        SongRecTestHome::write(home.songRecFolder() / "favorites.csv", std::string(header) + row(7));
    }

    std::vector<HistoryListenRow> shazamImports() {
        HistoryQuery query;
        query.sourceFilter = HistorySourceFilter::shazamOnly;
        // Newest first, so front() is the listen heard last.
        query.sort = {.column = HistorySortColumn::heardAt, .direction = SortOrder::reverse};
        // The page has room for ten times the expected rows, so duplicates would show in the size
        // instead of being cut off.
        return historyPage(*database, query, 0, 10 * rowCount);
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    // Before the database and the reader, which both find their files through this home.
    SongRecTestHome home;
    // The application's own database in the test home's data folder.
    std::shared_ptr<TrackDatabase> database = TrackDatabase::openInAppGroupContainer();
    std::shared_ptr<platform::UserDefaults> settings = platform::UserDefaults::inMemory();
    ShazamLibraryImporter importer{database->dbQueue(), platform::UUIDGenerator::random(),
                                   [](ListenSource) { return std::vector<ChannelInstanceID>{}; },
                                   std::make_shared<plintha::RecordingErrorHandler>()};
    // As the application chooses it: SongRec's history, found in the home, before the Shazam store.
    ShazamLibraryReader reader =
        SongRecLibrary::readerPreferringHistory(settings, ShazamLibraryReaderKey::liveValue());
};

TEST_F(SongRecImportTest, HistoryImportsOnceWithProgressAndAnAppendedRowArrivesThroughTheMirror) {
    const auto client = ShazamImportClient::live(importer, reader);
    std::vector<std::pair<int, int>> progress;

    const auto first = client.runImport([&](int done, int total) { progress.emplace_back(done, total); }, {});

    // A song with a track key is one track; a row without one is a track of its own, as its key is
    // made with the date.
    constexpr int keyedSongs = songCount - songCount / 6;
    // 50 keyed songs make 50 tracks and the 50 rows without a key make 50 more: 100 tracks for 300
    // listens.
    constexpr int rowsWithoutKey = rowCount / 6;
    EXPECT_EQ(first, (ShazamImportClient::ImportSummary{.totalSeen = rowCount,
                                                        .tracksAdded = keyedSongs + rowsWithoutKey,
                                                        .listensAdded = rowCount}));
    // Progress is reported once for a row, counting from 1; the size has to be right before
    // front() and back() are used.
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(rowCount));
    EXPECT_EQ(progress.front(), std::make_pair(1, rowCount));
    EXPECT_EQ(progress.back(), std::make_pair(rowCount, rowCount));
    auto rows = shazamImports();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(rowCount));
    EXPECT_TRUE(std::ranges::all_of(
        rows, [](const auto& row) { return row.source == ListenSource::shazamLibraryImport; }));
    const auto& newest = rows.front();
    // The last row is index 299: song 299 % 60 = 59 and artist 59 % 20 = 19.
    EXPECT_EQ(newest.title, "Song, No. 59");
    EXPECT_EQ(newest.artist, "Artist 19");
    EXPECT_EQ(newest.album, "Album \"59\"");
    EXPECT_EQ(newest.year, 2020);
    EXPECT_EQ(newest.heardAt, platform::Date(std::chrono::seconds(firstRecognition + (rowCount - 1) * 180)));
    // The favourite song is liked, in all its listens and no other.
    EXPECT_EQ(std::ranges::count_if(rows, [](const auto& row) { return row.isLiked; }), rowCount / songCount);
    EXPECT_TRUE(std::ranges::all_of(
        rows, [](const auto& row) { return row.isLiked == (row.title == "Song, No. 7"); }));

    // The same file again: the rows are seen but counted as duplicates, with no track or listen
    // added. The empty progress callback is allowed.
    const auto second = client.runImport({}, {});

    EXPECT_EQ(second,
              (ShazamImportClient::ImportSummary{.totalSeen = rowCount, .skippedDuplicates = rowCount}));
    EXPECT_EQ(shazamImports().size(), static_cast<std::size_t>(rowCount));

    // The client's import came first, so the mirror's first synchronisation meets rows that are
    // already there and must leave the count at 300.
    RunningMirror mirror(importer, reader, settings);
    ASSERT_TRUE(mirror.start());
    EXPECT_EQ(shazamImports().size(), static_cast<std::size_t>(rowCount));

    // Three minutes after the last row, so its key lies above what was read before. The empty
    // album, year and genre must not keep the row out.
    SongRecTestHome::append(home.songRecFolder() / "song_history.csv",
                            testing::csvLine({"New Artist - Fresh - Live", "", "777", "", "",
                                              songRecDate(firstRecognition + rowCount * 180)}));
    ASSERT_TRUE(mirror.synchronisesAfterAChange());

    rows = shazamImports();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(rowCount + 1));
    EXPECT_EQ(rows.front().artist, "New Artist");
    EXPECT_EQ(rows.front().title, "Fresh - Live");
}

TEST_F(SongRecImportTest, HistoryRewrittenWholeWhileTheMirrorRunsBringsOnlyItsNewRows) {
    RunningMirror mirror(importer, reader, settings);
    ASSERT_TRUE(mirror.start());
    // Nothing was imported beforehand, so these 300 rows come from the mirror's first
    // synchronisation.
    ASSERT_EQ(shazamImports().size(), static_cast<std::size_t>(rowCount));

    // SongRec's history cleared, then one recognition: a new, shorter file.
    SongRecTestHome::write(home.songRecFolder() / "song_history.csv",
                           std::string(header) + testing::csvLine({"After - Clearing", "", "888", "", "",
                                                                   songRecDate(firstRecognition + 86'400)}));
    // The new row is 86,400 s after the first recognition and the last old one 299 * 180 = 53,820
    // s, so its key is higher although the file is now much shorter.
    ASSERT_TRUE(mirror.synchronisesAfterAChange());

    const auto rows = shazamImports();
    // One more than before: listens whose rows have gone from the file stay in the database.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(rowCount + 1));
    EXPECT_EQ(rows.front().title, "Clearing");
}

// A history of years of daily use, as the mirror's first start meets it: listening saves its
// listens while the import runs, and quitting ends the import before it is done.
TEST(SongRecLargeImportTest, ListensAreSavedWhileALargeHistoryImportsAndAStopEndsTheImportEarly) {
    // Large enough for the import to be still running when the test writes its own listen and then
    // asks for the stop. The offset of the last row, about 54 million seconds, still fits an int.
    constexpr int largeRowCount = 300'000;
    plintha::ScopedDiagnosticsLog diagnostics;
    diagnostics.start();
    SongRecTestHome home;
    std::string history(header);
    for (int index = 0; index < largeRowCount; ++index)
        history += row(index);
    SongRecTestHome::write(home.songRecFolder() / "song_history.csv", history);
    history.clear();
    const auto database = TrackDatabase::openInAppGroupContainer();
    const auto settings = platform::UserDefaults::inMemory();
    settings->set(ShazamLibraryMirrorService::mirrorSettingKey, true);
    const ShazamLibraryImporter importer{database->dbQueue(), platform::UUIDGenerator::random(),
                                         [](ListenSource) { return std::vector<ChannelInstanceID>{}; },
                                         std::make_shared<plintha::RecordingErrorHandler>()};
    ShazamLibraryMirrorService mirror(
        importer, SongRecLibrary::readerPreferringHistory(settings, ShazamLibraryReaderKey::liveValue()),
        settings);
    // Reads what has been committed, so a count above zero during the import shows that listens
    // are saved in parts and not in one transaction at the end.
    const auto listenCount = [&] {
        return database->dbQueue().read([](platform::Database& db) {
            return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens");
        });
    };

    std::atomic<bool> startReturned = false;
    // Declared after everything it uses. If an assertion below leaves the test early, the
    // jthread's destructor asks for the stop and joins before the mirror, the settings and the
    // database are destroyed.
    std::jthread start([&](std::stop_token stop) {
        mirror.startIfEnabled(std::move(stop));
        startReturned = true;
    });
    const auto guard = std::chrono::steady_clock::now() + 120s;
    // The history's copy and reading come first; polled gently, as the import is not to be slowed.
    while (listenCount() == 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(10ms);
    // The loop also ends when the 120 seconds are over; this tells the two cases apart.
    ASSERT_GT(listenCount(), 0);

    // What saving a recognised song writes.
    const auto trackID = platform::UUIDGenerator::random().generate();
    database->dbQueue().write([&](platform::Database& db) {
        // The track goes in first, as the listen refers to it by its ID, and both are written in
        // one call.
        insertRecord(db, Track{.id = trackID,
                               .shazamID = "heard-now",
                               .title = "Heard",
                               .artist = "Now",
                               .firstHeardAt = platform::Date(std::chrono::seconds(firstRecognition))});
        insertRecord(db, ListenEvent{.id = platform::UUIDGenerator::random().generate(),
                                     .trackID = trackID,
                                     .recognizedAt = platform::Date(std::chrono::seconds(firstRecognition)),
                                     .source = ListenSource::localRecognition});
    });
    // The write above has returned while rows are still missing, so it got its turn between the
    // import's own writes instead of waiting for the end. The count includes the listen just
    // saved.
    EXPECT_LT(listenCount(), largeRowCount);
    EXPECT_FALSE(startReturned);

    start.request_stop();
    // After the join the import has ended, so the checks below see its final state.
    start.join();

    EXPECT_LT(listenCount(), largeRowCount);
    // The mark would tell a later start that everything up to it has been read. After a stopped
    // import it must stay unset, or the rows not yet imported would be passed over.
    EXPECT_FALSE(settings->integerValue(ShazamLibraryMirrorService::highWaterMarkKey).has_value());
    for (const auto& entry : diagnostics.entries())
        EXPECT_FALSE(entry.text.starts_with("Shazam import complete")) << entry.text;
}

} // namespace
} // namespace orvell
