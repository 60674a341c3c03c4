// The history database at the size of a long-used installation: 100,000 listens of 10,000 tracks,
// one in ten imported from the Shazam library, a third of them published, one track in twenty
// liked. The file is generated once per run and shared by every benchmark.
#include "core/database/TrackDatabase.h"
#include "core/database/TrackDatabaseHistory.h"
#include "platform/foundation/StoredDate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace orvell {
namespace {

constexpr int trackCount = 10'000;
constexpr int listenCount = 100'000;
constexpr std::int64_t pageSize = 100;

constexpr std::array words{"Love", "Night",  "Café",    "Dream", "Fire", "Heart",
                           "Rain", "Crème",  "Summer",  "Light", "Road", "Ocean",
                           "Gold", "Shadow", "Beyoncé", "River", "Star", "Wild"};

platform::UUID randomUUID(std::mt19937_64& random) {
    platform::UUID::Bytes bytes{};
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return platform::UUID(bytes);
}

// A fresh folder for the generated file, removed at the end of the run.
class BenchmarkFolder {
public:
    BenchmarkFolder() {
        auto pattern = (std::filesystem::temp_directory_path() / "track-database-benchmark-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error("mkdtemp",
                                                    std::error_code(errno, std::generic_category()));
        path_ = pattern;
    }
    ~BenchmarkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    BenchmarkFolder(const BenchmarkFolder&) = delete;
    BenchmarkFolder& operator=(const BenchmarkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class GeneratedHistory {
public:
    static GeneratedHistory& shared() {
        static GeneratedHistory history;
        return history;
    }

    const std::filesystem::path& path() const { return path_; }
    TrackDatabase& database() { return *database_; }

private:
    GeneratedHistory()
        : path_(directory_.path() / TrackDatabase::fileName), database_(TrackDatabase::open(path_)) {
        database_->dbQueue().write([](platform::Database& db) { fill(db); });
    }

    static void fill(platform::Database& db) {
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
    }

    BenchmarkFolder directory_;
    std::filesystem::path path_;
    std::unique_ptr<TrackDatabase> database_;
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

void BM_FirstHistoryPage(benchmark::State& state) {
    auto& database = GeneratedHistory::shared().database();
    for (auto _ : state)
        benchmark::DoNotOptimize(historyPage(database, newestFirst(), 0, pageSize));
}
BENCHMARK(BM_FirstHistoryPage)->Unit(benchmark::kMillisecond);

void BM_FirstHistoryPageByPlays(benchmark::State& state) {
    auto& database = GeneratedHistory::shared().database();
    const HistoryQuery query{.sort = {.column = HistorySortColumn::plays, .direction = SortOrder::reverse}};
    for (auto _ : state)
        benchmark::DoNotOptimize(historyPage(database, query, 0, pageSize));
}
BENCHMARK(BM_FirstHistoryPageByPlays)->Unit(benchmark::kMillisecond);

void BM_HistorySearch(benchmark::State& state) {
    auto& database = GeneratedHistory::shared().database();
    auto query = newestFirst();
    query.searchText = "beyonce night";
    for (auto _ : state)
        benchmark::DoNotOptimize(historyPage(database, query, 0, pageSize));
}
BENCHMARK(BM_HistorySearch)->Unit(benchmark::kMillisecond);

void BM_HistoryTotals(benchmark::State& state) {
    auto& database = GeneratedHistory::shared().database();
    for (auto _ : state)
        benchmark::DoNotOptimize(historyTotalCount(database, true));
}
BENCHMARK(BM_HistoryTotals)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvell
