// The history database at the size of a long-used installation: 100,000 listens of 10,000 tracks,
// one in ten imported from the Shazam library, a third of them published, one track in twenty
// liked. The file is generated once per run and shared by every benchmark.
#include "BenchmarkFolder.h"
#include "core/database/TrackDatabase.h"
#include "core/database/TrackDatabaseHistory.h"
#include "platform/foundation/StoredDate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {
namespace {

constexpr int trackCount = 10'000;
constexpr int listenCount = 100'000;
constexpr std::int64_t pageSize = 100;
// The History window's pages.
constexpr std::int64_t windowPageSize = 50;

constexpr std::array words{"Love", "Night",  "Café",    "Dream", "Fire", "Heart",
                           "Rain", "Crème",  "Summer",  "Light", "Road", "Ocean",
                           "Gold", "Shadow", "Beyoncé", "River", "Star", "Wild"};

platform::UUID randomUUID(std::mt19937_64& random) {
    platform::UUID::Bytes bytes{};
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return platform::UUID(bytes);
}

class GeneratedHistory {
public:
    static GeneratedHistory& shared() {
        static GeneratedHistory history;
        return history;
    }

    const std::filesystem::path& path() const { return path_; }
    TrackDatabase& database() { return *database_; }
    const std::vector<platform::UUID>& tracks() const { return tracks_; }

    // A commit that changes what the History list shows and leaves the file as it was: every list
    // built so far is stale after it.
    void touchPublications() {
        database_->dbQueue().write([](platform::Database& db) {
            db.execute("INSERT INTO channel_publications (id, listen_id, channel_id, published_at) "
                       "SELECT randomblob(16), id, 'benchmark', recognized_at FROM listens LIMIT 1");
            db.execute("DELETE FROM channel_publications WHERE channel_id = 'benchmark'");
        });
    }

    // One new listen of a known track, heard now, as a recognition saves it.
    void addListen(std::mt19937_64& random) {
        database_->dbQueue().write([&](platform::Database& db) {
            db.execute("INSERT INTO listens (id, track_id, recognized_at, source) VALUES (?, ?, ?, ?)",
                       randomUUID(random), tracks_[random() % tracks_.size()],
                       platform::StoredDate::format(std::chrono::system_clock::now()), "localRecognition");
        });
    }

private:
    GeneratedHistory()
        : path_(directory_.path() / TrackDatabase::fileName), database_(TrackDatabase::open(path_)) {
        database_->dbQueue().write([this](platform::Database& db) { tracks_ = fill(db); });
    }

    static std::vector<platform::UUID> fill(platform::Database& db) {
        std::mt19937_64 random(20240313);
        const auto word = [&] { return std::string(words[random() % words.size()]); };
        const auto start = std::chrono::sys_days(std::chrono::year(2019) / 1 / 1);

        auto insertTrack = db.makeStatement("INSERT INTO tracks (id, title, artist, album_title, duration, "
                                            "first_release_date, first_heard_at) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        std::vector<platform::UUID> tracks;
        for (int index = 0; index < trackCount; ++index) {
            tracks.push_back(randomUUID(random));
            const std::optional<std::string> album =
                index % 4 == 0 ? std::nullopt : std::optional(word() + " " + word());
            insertTrack.bind(tracks.back(), word() + " " + word() + " " + std::to_string(index),
                             word() + " " + word(), album, 120.0 + static_cast<double>(random() % 300),
                             std::to_string(1960 + index % 60) + "-01-01",
                             platform::StoredDate::format(start));
            insertTrack.execute();
        }

        auto insertListen =
            db.makeStatement("INSERT INTO listens (id, track_id, recognized_at, source) VALUES (?, ?, ?, ?)");
        auto insertPublication = db.makeStatement(
            "INSERT INTO channel_publications (id, listen_id, channel_id, published_at) VALUES (?, ?, ?, ?)");
        // Listens are appended as they are heard, so the table is in time order.
        std::vector<platform::Date> times;
        for (int index = 0; index < listenCount; ++index)
            times.push_back(platform::Date(start) + std::chrono::seconds(random() % (5LL * 365 * 24 * 3600)));
        std::ranges::sort(times);
        for (int index = 0; index < listenCount; ++index) {
            const auto listen = randomUUID(random);
            const auto heardAt = platform::StoredDate::format(times[index]);
            insertListen.bind(listen, tracks[random() % tracks.size()], heardAt,
                              index % 10 == 0 ? "shazamLibraryImport" : "localRecognition");
            insertListen.execute();
            if (index % 3 == 0) {
                insertPublication.bind(randomUUID(random), listen, "lastfm", heardAt);
                insertPublication.execute();
            }
        }

        auto insertLike =
            db.makeStatement("INSERT INTO track_sentiments (track_id, sentiment, set_at) VALUES (?, ?, ?)");
        for (int index = 0; index < trackCount; index += 20) {
            insertLike.bind(tracks[index], "liked", platform::StoredDate::format(start));
            insertLike.execute();
        }
        return tracks;
    }

    BenchmarkFolder directory_{"track-database-benchmark"};
    std::filesystem::path path_;
    std::unique_ptr<TrackDatabase> database_;
    std::vector<platform::UUID> tracks_;
};

HistoryQuery newestFirst() {
    return {.sort = {.column = HistorySortColumn::heardAt, .direction = SortOrder::reverse}};
}

void BM_OpenWithNoPendingMigration(benchmark::State& state) {
    const auto& path = GeneratedHistory::shared().path();
    for (auto _ : state)
        benchmark::DoNotOptimize(TrackDatabase::open(path));
}
BENCHMARK(BM_OpenWithNoPendingMigration)->Unit(benchmark::kMillisecond);

// Page 0 with no list built yet.
void firstPage(benchmark::State& state, const HistoryQuery& query) {
    auto& history = GeneratedHistory::shared();
    for (auto _ : state) {
        state.PauseTiming();
        history.touchPublications();
        state.ResumeTiming();
        benchmark::DoNotOptimize(historyPage(history.database(), query, 0, pageSize));
    }
}

void BM_FirstHistoryPage(benchmark::State& state) {
    firstPage(state, newestFirst());
}
BENCHMARK(BM_FirstHistoryPage)->Unit(benchmark::kMillisecond);

void BM_FirstHistoryPageByPlays(benchmark::State& state) {
    firstPage(state, {.sort = {.column = HistorySortColumn::plays, .direction = SortOrder::reverse}});
}
BENCHMARK(BM_FirstHistoryPageByPlays)->Unit(benchmark::kMillisecond);

void BM_HistorySearch(benchmark::State& state) {
    auto query = newestFirst();
    query.searchText = "beyonce night";
    firstPage(state, query);
}
BENCHMARK(BM_HistorySearch)->Unit(benchmark::kMillisecond);

// What the History window reads before it shows its first rows: page 0 and the row count of the
// default query, with no list built yet.
void BM_OpenWindowToFirstPage(benchmark::State& state) {
    auto& history = GeneratedHistory::shared();
    for (auto _ : state) {
        state.PauseTiming();
        history.touchPublications();
        state.ResumeTiming();
        benchmark::DoNotOptimize(historyPage(history.database(), newestFirst(), 0, windowPageSize));
        auto count = observeHistoryFilteredCount(history.database(), newestFirst());
        benchmark::DoNotOptimize(count.next(std::stop_token()));
    }
}
BENCHMARK(BM_OpenWindowToFirstPage)->Unit(benchmark::kMillisecond);

// Scrolling: any page after the first, in the sort given by the argument.
void BM_LaterPage(benchmark::State& state) {
    auto& database = GeneratedHistory::shared().database();
    const HistoryQuery query{
        .sort = {.column = allHistorySortColumns.at(static_cast<std::size_t>(state.range(0))),
                 .direction = SortOrder::reverse}};
    benchmark::DoNotOptimize(historyPage(database, query, 0, windowPageSize));
    std::int64_t page = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(historyPage(database, query, page, windowPageSize));
        page = page % 900 + 7;
    }
}
BENCHMARK(BM_LaterPage)->DenseRange(0, allHistorySortColumns.size() - 1)->Unit(benchmark::kMillisecond);

// Each keystroke's query, once the search debounce has passed, in the open window: page 0 and
// the row count of a text that has not been searched for before.
void BM_SearchAsYouType(benchmark::State& state) {
    auto& history = GeneratedHistory::shared();
    constexpr std::array typed{"b", "be", "bey", "beyo", "beyon", "beyonc", "beyonce", "r", "ri", "riv"};
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        history.touchPublications();
        benchmark::DoNotOptimize(historyPage(history.database(), newestFirst(), 0, windowPageSize));
        auto query = newestFirst();
        query.searchText = typed[next++ % typed.size()];
        state.ResumeTiming();
        benchmark::DoNotOptimize(historyPage(history.database(), query, 0, windowPageSize));
        auto count = observeHistoryFilteredCount(history.database(), query);
        benchmark::DoNotOptimize(count.next(std::stop_token()));
    }
}
BENCHMARK(BM_SearchAsYouType)->Unit(benchmark::kMillisecond);

// A recognition saves a listen while the window is open, and the window reads its first page
// again: the commit (which brings the open window's list in step) and the read.
void BM_PageAfterNewListen(benchmark::State& state) {
    auto& history = GeneratedHistory::shared();
    static std::mt19937_64 random(7);
    benchmark::DoNotOptimize(historyPage(history.database(), newestFirst(), 0, windowPageSize));
    for (auto _ : state) {
        history.addListen(random);
        benchmark::DoNotOptimize(historyPage(history.database(), newestFirst(), 0, windowPageSize));
    }
}
BENCHMARK(BM_PageAfterNewListen)->Unit(benchmark::kMillisecond);

void BM_HistoryTotals(benchmark::State& state) {
    auto& database = GeneratedHistory::shared().database();
    for (auto _ : state)
        benchmark::DoNotOptimize(historyTotalCount(database, true));
}
BENCHMARK(BM_HistoryTotals)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvell
