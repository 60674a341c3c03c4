// Filling the recognition catalogue from a music folder: 200 generated three-minute songs (10 hours
// of audio) in the formats of a music library, written with ffmpeg's encoders in the set-up and
// kept in a folder under the temporary directory between runs. Measures the wall time of adding the
// folder on all cores, the peak memory of doing so, and how well songs added from 128 kbit/s MP3
// are then identified from excerpts heard in a room at 0 dB SNR (the conditions of
// RecognitionBenchmark's identification).
#include "platform/audiofile/testing/EncodedAudioFile.h"
#include "platform/catalogimport/CatalogImporter.h"
#include "platform/matching/CatalogIndex.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/StreamingMatcher.h"
#include "platform/matching/testing/GeneratedSong.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr int sampleRate = 44100;
constexpr std::size_t songCount = 200;
constexpr double songSeconds = 180;
constexpr std::uint32_t firstSeed = 70'000;
constexpr double snrDecibels = 0;
constexpr int excerptsPerSong = 2;
constexpr double chunkSeconds = 0.1;

struct Format {
    const char* extension;
    std::vector<std::string> options;
};

const std::vector<Format>& formats() {
    static const std::vector<Format> all = {{".mp3", {"-b:a", "128k"}},
                                            {".flac", {}},
                                            {".ogg", {"-q:a", "5"}},
                                            {".opus", {"-b:a", "128k"}},
                                            {".m4a", {"-b:a", "160k"}}};
    return all;
}

std::filesystem::path songFile(std::size_t number) {
    const auto& format = formats()[number % formats().size()];
    return std::filesystem::temp_directory_path() / "orvell-catalog-fill-benchmark" / "music" /
           ("song-" + std::to_string(number) + format.extension);
}

// Writes the songs that are not there yet, on all cores.
void prepareMusicFolder() {
    std::filesystem::create_directories(songFile(0).parent_path());
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (auto number = next++; number < songCount; number = next++) {
            const auto file = songFile(number);
            if (std::filesystem::exists(file)) continue;
            const auto song =
                generateSong(firstSeed + static_cast<std::uint32_t>(number), songSeconds, sampleRate);
            auto partial = file;
            partial.replace_filename("partial-" + file.filename().string());
            encodeAudioFile(partial, song, sampleRate,
                            {{"title", "Song " + std::to_string(number)}, {"artist", "Generated Band"}},
                            formats()[number % formats().size()].options);
            std::filesystem::rename(partial, file);
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned worker = 0; worker < std::max(1U, std::thread::hardware_concurrency()); ++worker)
        workers.emplace_back(work);
}

// A size from the kernel's own count: "VmHWM" the largest resident size since the last reset,
// "VmRSS" the resident size now.
double residentMegabytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::optional<MatchVerdict> listen(StreamingMatcher& matcher, std::span<const std::int16_t> samples) {
    const auto chunk = static_cast<std::size_t>(chunkSeconds * sampleRate);
    for (std::size_t start = 0; start < samples.size(); start += chunk) {
        const auto piece = samples.subspan(start, std::min(chunk, samples.size() - start));
        if (auto verdict = matcher.feed(piece, sampleRate, static_cast<std::int64_t>(start))) return verdict;
    }
    return std::nullopt;
}

void BM_CatalogueAMusicFolder(benchmark::State& state) {
    prepareMusicFolder();
    const auto catalog = songFile(0).parent_path().parent_path() / "catalog.sqlite";
    CatalogImportSummary summary;
    double peak = 0;
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(catalog);
        resetPeakResident();
        const auto before = residentMegabytes("VmRSS");
        state.ResumeTiming();
        summary = importIntoCatalog(catalog, {songFile(0).parent_path()});
        peak = std::max(peak, residentMegabytes("VmHWM"));
        growth = std::max(growth, residentMegabytes("VmHWM") - before);
    }
    const double audioSeconds = static_cast<double>(songCount) * songSeconds;
    state.counters["songs_added"] = static_cast<double>(summary.added.size());
    state.counters["audio_hours"] = audioSeconds / 3600;
    state.counters["times_real_time"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    // The whole benchmark process, whose set-up leaves memory behind, and what the import added.
    state.counters["peak_resident_mb"] = peak;
    state.counters["import_resident_growth_mb"] = growth;

    // Identification of the MP3 songs, from their catalogue entries.
    const auto contents = CatalogStore::read(catalog);
    const auto index = std::make_shared<const CatalogIndex>(contents.entries);
    std::map<std::string, std::string> identifierByTitle;
    for (const auto& entry : contents.entries)
        identifierByTitle[entry.item.title] = entry.item.identifier;
    std::mt19937 random(11);
    std::size_t excerpts = 0;
    std::size_t identified = 0;
    std::size_t misidentified = 0;
    StreamingMatcher::Options options;
    options.maximumAudioSeconds = static_cast<double>(state.range(0));
    for (std::size_t number = 0; number < songCount; number += formats().size()) {
        const auto song =
            generateSong(firstSeed + static_cast<std::uint32_t>(number), songSeconds, sampleRate);
        std::uniform_real_distribution<double> start(1, songSeconds - 13);
        for (int take = 0; take < excerptsPerSong; ++take) {
            const double at = start(random);
            auto heard = withRoomReverb(excerpt(song, at - 1, 13, sampleRate), sampleRate);
            heard.erase(heard.begin(), heard.begin() + sampleRate);
            addWhiteNoise(heard, snrDecibels, static_cast<std::uint32_t>(number * 10 + take));
            StreamingMatcher matcher(index, options);
            const auto verdict = listen(matcher, toInt16(heard));
            ++excerpts;
            if (!verdict || !verdict->mediaItem) continue;
            if (verdict->mediaItem->shazamID == identifierByTitle["Song " + std::to_string(number)])
                ++identified;
            else
                ++misidentified;
        }
    }
    state.counters["mp3_identified_pct"] =
        100.0 * static_cast<double>(identified) / static_cast<double>(excerpts);
    state.counters["mp3_misidentified_pct"] =
        100.0 * static_cast<double>(misidentified) / static_cast<double>(excerpts);
}
// The first 8 seconds of each excerpt, and the whole 12 s that a session listens for.
BENCHMARK(BM_CatalogueAMusicFolder)->Arg(8)->Arg(12)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace platform
