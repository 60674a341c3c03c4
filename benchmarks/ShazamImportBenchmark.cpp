// What decides how long a listen being saved waits for a Shazam library import and how long
// quitting waits for one: storing one batch of entries into a history of its own, and reading a
// SongRec history of 300,000 rows (years of daily use), which the import cannot leave midway.
#include "BenchmarkFolder.h"
#include "core/database/TrackDatabase.h"
#include "core/recognition/shazamlibrary/ShazamLibraryImporter.h"
#include "core/recognition/shazamlibrary/SongRecLibrary.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace orvell {
namespace {

class NoReports final : public plintha::ErrorHandler {
public:
    void handle(const std::exception&, const plintha::ErrorMetadata&) override {}
};

// One batch of new entries, of songs that repeat as a real library's do.
void BM_StoreOneBatch(benchmark::State& state) {
    const BenchmarkFolder folder("shazam-import-benchmark");
    const auto database = TrackDatabase::open(folder.path() / "tracks.sqlite");
    const ShazamLibraryImporter importer(
        database->dbQueue(), platform::UUIDGenerator::random(),
        [](ListenSource) { return std::vector<ChannelInstanceID>{ChannelInstanceID("listenbrainz")}; },
        std::make_shared<NoReports>());
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ShazamLibraryItem> batch;
        for (std::size_t index = 0; index < ShazamLibraryImporter::batchSize; ++index, ++next) {
            batch.push_back({.recognitionID = "recognition-" + std::to_string(next),
                             .shazamID = "song-" + std::to_string(next % 5000),
                             .title = "Song " + std::to_string(next % 5000),
                             .artist = "Artist " + std::to_string(next % 500),
                             .creationDate = platform::Date(std::chrono::seconds(1'700'000'000 + next))});
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(importer.runImport(batch, nullptr));
    }
}
BENCHMARK(BM_StoreOneBatch)->Unit(benchmark::kMillisecond);

void BM_ReadSongRecHistoryOf300000Rows(benchmark::State& state) {
    const BenchmarkFolder folder("shazam-import-benchmark");
    {
        std::ofstream history(folder.path() / std::string(SongRecLibrary::historyFileName));
        history << "song_name,album,track_key,release_year,genre,recognition_date\n";
        for (std::time_t index = 0; index < 300'000; ++index) {
            const std::time_t seconds = 1'797'516'611 + index * 180;
            std::tm local{};
            ::localtime_r(&seconds, &local);
            char date[64];
            const auto length = std::strftime(date, sizeof date, "%c", &local);
            history << "Artist " << index % 500 << " - Song " << index % 5000 << ",Album,"
                    << 1000 + index % 5000 << ",2020,Pop," << std::string(date, length) << '\n';
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SongRecLibrary::snapshot(folder.path(), std::nullopt, std::filesystem::temp_directory_path()));
    }
}
BENCHMARK(BM_ReadSongRecHistoryOf300000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace orvell
