// The recognition catalogue at a real library's size: 20,000 three-minute tracks, each with as many
// sub-fingerprints and landmarks as three minutes of recorded music gave (1,437 and 7,491), written
// as a catalogue file under the temporary folder and kept there between runs. Sixteen of the tracks
// are generated songs, heard in a room with noise as loud as the music; the others are filler
// tracks, made as RecognitionBenchmark makes them: stretches of a few long generated songs, their
// sub-fingerprints XORed with a mask of 16 bits and their landmark hashes permuted by an odd
// multiplier and an addend of their own. Generated songs hold fewer landmarks than recorded music,
// so a filler's landmarks come from a longer stretch, their times brought into three minutes.
//
// Measures the time to open the catalogue with its index file, with neither file in the system's
// cache and without the index file (building and writing it), the resident memory after opening and after 256
// lookups (the index file's mapped pages apart from the process's own), the time of one lookup of both kinds
// together, whole and as the live session makes it on a growing query, the votes each kind sorts, and
// that every lookup names what the index built in memory names.
#include "platform/matching/CatalogIndex.h"
#include "platform/matching/CatalogIndexFile.h"
#include "platform/matching/CatalogLoader.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/LandmarkFingerprinter.h"
#include "platform/matching/QueryConditioner.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/matching/testing/HitEvidence.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t trackCount = 20'000;
constexpr std::size_t itemsPerTrack = 1'437;
constexpr std::size_t landmarksPerTrack = 7'491;
constexpr double trackSeconds = 180;

constexpr std::size_t songCount = 16;
constexpr std::uint32_t firstSongSeed = 90'000;
constexpr int sampleRate = 44'100;
constexpr std::size_t queriesPerSong = 16;
constexpr double querySeconds = 8;
constexpr double snrDecibels = 0;

constexpr std::size_t fillerSongCount = 8;
constexpr double fillerSongSeconds = 600;
constexpr int fillerSampleRate = 11'025;
constexpr std::uint32_t firstFillerSeed = 91'000;

std::filesystem::path benchmarkFolder() {
    return std::filesystem::temp_directory_path() / "orvell-catalog-scale-benchmark";
}

std::filesystem::path cataloguePath() {
    return benchmarkFolder() / CatalogStore::fileName;
}

std::uint32_t maskOfSixteenBits(std::mt19937& random) {
    std::uint32_t mask = 0;
    while (std::popcount(mask) < 16)
        mask |= 1U << (random() % 32);
    return mask;
}

// Drops the file's pages from the system's cache, as after a restart of the computer.
void forgetCachedPages(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
}

struct FillerSong {
    std::vector<std::uint32_t> fingerprint;
    std::vector<Landmark> landmarks;
};

std::vector<FillerSong> fillerSongs() {
    std::vector<FillerSong> songs;
    for (std::uint32_t number = 0; number < fillerSongCount; ++number) {
        const auto audio =
            toInt16(generateSong(firstFillerSeed + number, fillerSongSeconds, fillerSampleRate));
        songs.push_back({Fingerprinter::fingerprint(audio, fillerSampleRate),
                         LandmarkFingerprinter::landmarks(audio, fillerSampleRate,
                                                          LandmarkFingerprinter::Density::reference)});
    }
    return songs;
}

CatalogEntry fillerTrack(std::size_t number, const FillerSong& song, std::mt19937& random) {
    CatalogEntry entry;
    entry.item = {"filler-" + std::to_string(number), "Filler " + std::to_string(number), "Filler", {}};
    entry.item.details.duration = trackSeconds;

    const auto firstItem = random() % (song.fingerprint.size() - itemsPerTrack);
    const auto mask = maskOfSixteenBits(random);
    for (std::size_t item = firstItem; item < firstItem + itemsPerTrack; ++item)
        entry.fingerprint.push_back(song.fingerprint[item] ^ mask);

    const auto songFrames = static_cast<double>(song.landmarks.back().time + 1);
    const auto perFrame = static_cast<double>(song.landmarks.size()) / songFrames;
    const auto trackFrames = trackSeconds / LandmarkFingerprinter::frameSeconds();
    const auto stretchFrames = std::min(songFrames - 1, static_cast<double>(landmarksPerTrack) / perFrame);
    const auto firstFrame = std::uniform_real_distribution<double>(0, songFrames - stretchFrames)(random);
    const auto multiplier = static_cast<std::uint32_t>(random()) | 1U;
    const auto addend = static_cast<std::uint32_t>(random());
    constexpr std::uint32_t hashMask = (1U << LandmarkFingerprinter::hashBits) - 1;
    auto landmark = std::lower_bound(song.landmarks.begin(), song.landmarks.end(), firstFrame,
                                     [](const Landmark& each, double frame) { return each.time < frame; });
    for (; landmark != song.landmarks.end() && entry.landmarks.size() < landmarksPerTrack; ++landmark) {
        const auto time = (static_cast<double>(landmark->time) - firstFrame) * trackFrames / stretchFrames;
        if (time >= trackFrames) break;
        entry.landmarks.push_back(
            {(landmark->hash * multiplier + addend) & hashMask, static_cast<std::uint32_t>(time)});
    }
    std::ranges::sort(entry.landmarks, {}, &Landmark::time);
    return entry;
}

struct Query {
    std::size_t track;
    std::vector<std::uint32_t> fingerprint;
    std::vector<Landmark> landmarks;
};

// The catalogue's songs at their catalogue places, spread over it, and excerpts of each as the
// matcher hears them.
struct Songs {
    std::vector<std::pair<std::size_t, CatalogEntry>> entries;
    std::vector<Query> queries;
};

Songs songs() {
    Songs result;
    std::mt19937 random(17);
    for (std::uint32_t number = 0; number < songCount; ++number) {
        const auto seed = firstSongSeed + number;
        const auto audio = generateSong(seed, trackSeconds, sampleRate);
        const auto track = (number * 2 + 1) * trackCount / (2 * songCount);
        result.entries.emplace_back(track, generatedEntry(seed, audio, sampleRate));
        for (std::size_t excerptNumber = 0; excerptNumber < queriesPerSong; ++excerptNumber) {
            const auto start =
                std::uniform_real_distribution<double>(5, trackSeconds - querySeconds - 5)(random);
            auto heard = withRoomReverb(excerpt(audio, start, querySeconds + 1, sampleRate), sampleRate);
            heard = excerpt(heard, 1, querySeconds, sampleRate);
            addWhiteNoise(heard, snrDecibels, static_cast<std::uint32_t>(random()));
            const auto raw = toInt16(heard);
            QueryConditioner conditioner(sampleRate);
            auto conditioned = conditioner.process(raw);
            const auto rest = conditioner.finish();
            conditioned.insert(conditioned.end(), rest.begin(), rest.end());
            result.queries.push_back(
                {track, Fingerprinter::fingerprint(conditioned, sampleRate),
                 LandmarkFingerprinter::landmarks(raw, sampleRate, LandmarkFingerprinter::Density::query)});
        }
    }
    return result;
}

// Writes the catalogue unless a whole one is there from an earlier run.
void prepareCatalogue(const Songs& songs) {
    const auto path = cataloguePath();
    if (std::filesystem::exists(path) && CatalogStore::count(path) == static_cast<std::int64_t>(trackCount))
        return;
    std::filesystem::remove_all(benchmarkFolder());
    const auto fillers = fillerSongs();
    std::mt19937 random(23);
    CatalogStore store(path);
    auto song = songs.entries.begin();
    for (std::size_t track = 0; track < trackCount; ++track) {
        if (song != songs.entries.end() && song->first == track) {
            store.add(song->second.item, song->second.fingerprint, std::nullopt, song->second.landmarks);
            ++song;
            continue;
        }
        const auto entry = fillerTrack(track, fillers[track % fillers.size()], random);
        store.add(entry.item, entry.fingerprint, std::nullopt, entry.landmarks);
    }
}

// Kilobytes of the process's memory from /proc: resident in all, its own (anonymous), and of the
// index file's mapping.
struct Resident {
    double totalMB = 0;
    double privateMB = 0;
    double mappedMB = 0;
};

Resident resident() {
    Resident result;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string name;
        double kilobytes = 0;
        fields >> name >> kilobytes;
        if (name == "VmRSS:") result.totalMB = kilobytes / 1024;
        if (name == "RssAnon:") result.privateMB = kilobytes / 1024;
    }
    std::ifstream maps("/proc/self/smaps");
    bool inIndex = false;
    for (std::string line; std::getline(maps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find(' ') != std::string::npos && line.find('-') < line.find(' ')) {
            inIndex =
                line.ends_with(std::string(CatalogStore::fileName) + std::string(CatalogIndexFile::suffix));
            continue;
        }
        if (inIndex && line.starts_with("Rss:")) {
            std::istringstream fields(line);
            std::string name;
            double kilobytes = 0;
            fields >> name >> kilobytes;
            result.mappedMB += kilobytes / 1024;
        }
    }
    return result;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Hits {
    std::optional<CatalogHit> fingerprint;
    std::optional<LandmarkHit> landmarks;
    std::size_t anchors = 0;

    bool operator==(const Hits& other) const {
        const auto sameFingerprint =
            fingerprint.has_value() == other.fingerprint.has_value() &&
            (!fingerprint || (fingerprint->itemIndex == other.fingerprint->itemIndex &&
                              fingerprint->offset == other.fingerprint->offset &&
                              fingerprint->comparedItems == other.fingerprint->comparedItems &&
                              fingerprint->bitErrorRate == other.fingerprint->bitErrorRate));
        const auto sameLandmarks = landmarks.has_value() == other.landmarks.has_value() &&
                                   (!landmarks || (landmarks->itemIndex == other.landmarks->itemIndex &&
                                                   landmarks->offset == other.landmarks->offset &&
                                                   landmarks->votes == other.landmarks->votes));
        return sameFingerprint && sameLandmarks && anchors == other.anchors;
    }
};

// The session weighs the landmark hit by the query's anchors found at it.
std::size_t anchorsAtHit(const CatalogIndex& index, const Query& query,
                         const std::optional<LandmarkHit>& hit) {
    return hit ? index.landmarks().anchorsNear(query.landmarks, hit->itemIndex, hit->offset, 0) : 0;
}

Hits lookUp(const CatalogIndex& index, const Query& query) {
    Hits hits{index.search(query.fingerprint), index.landmarks().search(query.landmarks)};
    hits.anchors = anchorsAtHit(index, query, hits.landmarks);
    return hits;
}

// Milliseconds of each query's lookups: of both kinds together, of its fingerprint and of its
// landmarks, and the processor time of both on this thread, which other work on a loaded machine
// does not lengthen.
struct LookupTimes {
    std::vector<double> both;
    std::vector<double> fingerprint;
    std::vector<double> landmarks;
    std::vector<double> processor;
};

double threadProcessorMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::vector<Hits> lookUpTimed(const CatalogIndex& index, const std::vector<Query>& queries,
                              LookupTimes& times) {
    std::vector<Hits> hits;
    for (const auto& query : queries) {
        const auto processorStart = threadProcessorMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        Hits found;
        found.fingerprint = index.search(query.fingerprint);
        const auto fingerprinted = std::chrono::steady_clock::now();
        found.landmarks = index.landmarks().search(query.landmarks);
        found.anchors = anchorsAtHit(index, query, found.landmarks);
        const auto end = std::chrono::steady_clock::now();
        times.processor.push_back(threadProcessorMilliseconds() - processorStart);
        hits.push_back(found);
        const auto milliseconds = [](auto duration) {
            return std::chrono::duration<double, std::milli>(duration).count();
        };
        times.both.push_back(milliseconds(end - start));
        times.fingerprint.push_back(milliseconds(fingerprinted - start));
        times.landmarks.push_back(milliseconds(end - fingerprinted));
    }
    return hits;
}

// The live session looks its growing query up every 1.5 s and counts only what was added since:
// the processor time of the lookup of both kinds at the query's end when its first 6.5 s were
// counted before, and how many votes each kind's lookup of the whole query sorts.
struct GrowingLookups {
    std::vector<double> processor;
    std::vector<double> fingerprint;
    std::vector<double> landmarks;
    std::vector<double> fingerprintVotes;
    std::vector<double> landmarkVotes;
};

GrowingLookups lookUpGrowing(const CatalogIndex& index, const std::vector<Query>& queries) {
    constexpr double countedSeconds = querySeconds - 1.5;
    GrowingLookups result;
    for (const auto& query : queries) {
        const auto items = std::min(query.fingerprint.size(),
                                    static_cast<std::size_t>(countedSeconds / Fingerprinter::itemSeconds()));
        const auto landmarks = static_cast<std::size_t>(
            std::ranges::find_if(query.landmarks,
                                 [](const Landmark& landmark) {
                                     return static_cast<double>(landmark.time) *
                                                LandmarkFingerprinter::frameSeconds() >=
                                            countedSeconds;
                                 }) -
            query.landmarks.begin());
        QueryVotes fingerprintVotes;
        QueryVotes landmarkVotes;
        index.search(std::span(query.fingerprint).first(items), fingerprintVotes);
        index.landmarks().count(std::span(query.landmarks).first(landmarks), landmarkVotes);
        const auto start = threadProcessorMilliseconds();
        index.search(query.fingerprint, fingerprintVotes);
        const auto fingerprinted = threadProcessorMilliseconds();
        index.landmarks().search(query.landmarks, landmarkVotes);
        const auto end = threadProcessorMilliseconds();
        result.processor.push_back(end - start);
        result.fingerprint.push_back(fingerprinted - start);
        result.landmarks.push_back(end - fingerprinted);
        result.fingerprintVotes.push_back(static_cast<double>(fingerprintVotes.sorted().size()));
        result.landmarkVotes.push_back(static_cast<double>(landmarkVotes.sorted().size()));
    }
    return result;
}

double percentile(std::vector<double> values, double fraction) {
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void BM_CatalogScale(benchmark::State& state) {
    const auto catalogueSongs = songs();
    prepareCatalogue(catalogueSongs);
    const auto path = cataloguePath();
    const auto& queries = catalogueSongs.queries;

    for (auto _ : state) {
        std::filesystem::remove(CatalogIndexFile::pathFor(path));
        auto start = std::chrono::steady_clock::now();
        CatalogLoader(path).load();
        state.counters["open_without_index_file_s"] = secondsSince(start);

        forgetCachedPages(path);
        forgetCachedPages(CatalogIndexFile::pathFor(path));
        start = std::chrono::steady_clock::now();
        CatalogLoader(path).load();
        state.counters["open_uncached_s"] = secondsSince(start);

        // What the build freed goes back to the system, so that what the opening takes shows.
        malloc_trim(0);
        const auto before = resident();
        start = std::chrono::steady_clock::now();
        CatalogLoader loader(path);
        const auto index = loader.load();
        state.counters["open_s"] = secondsSince(start);
        const auto opened = resident();

        LookupTimes times;
        const auto hits = lookUpTimed(*index, queries, times);
        const auto looked = resident();
        // Again with every page the lookups touch resident, as in a session that has listened a while.
        LookupTimes warmTimes;
        lookUpTimed(*index, queries, warmTimes);
        const auto growing = lookUpGrowing(*index, queries);

        // Found where either kind's hit names the right track and its evidence alone clears the bar.
        std::size_t found = 0;
        for (std::size_t number = 0; number < queries.size(); ++number) {
            const auto& query = queries[number];
            const auto& [fingerprint, landmarks, anchors] = hits[number];
            if ((fingerprint && fingerprint->itemIndex == query.track &&
                 clearsBar(*index, MatchEvidence::ofFingerprint(*index, query.fingerprint, *fingerprint))) ||
                (landmarks && landmarks->itemIndex == query.track &&
                 clearsBar(*index, landmarkEvidence(*index, query.landmarks, *landmarks))))
                ++found;
        }
        const CatalogIndex built(CatalogStore::read(path).entries);
        std::size_t differing = 0;
        for (std::size_t number = 0; number < queries.size(); ++number)
            if (!(lookUp(built, queries[number]) == hits[number])) ++differing;

        state.counters["tracks"] = static_cast<double>(index->size());
        state.counters["sub_fingerprints"] = static_cast<double>(index->parts().fingerprints.size());
        state.counters["landmarks"] = static_cast<double>(index->landmarks().landmarkCount());
        state.counters["index_file_mb"] =
            static_cast<double>(std::filesystem::file_size(CatalogIndexFile::pathFor(path))) / (1024 * 1024);
        state.counters["rss_after_open_mb"] = opened.totalMB - before.totalMB;
        state.counters["rss_after_open_mapped_mb"] = opened.mappedMB;
        state.counters["rss_after_open_private_mb"] = opened.privateMB - before.privateMB;
        state.counters["rss_after_lookups_mb"] = looked.totalMB - before.totalMB;
        state.counters["rss_after_lookups_mapped_mb"] = looked.mappedMB;
        state.counters["rss_after_lookups_private_mb"] = looked.privateMB - before.privateMB;
        state.counters["lookup_ms_median"] = percentile(times.both, 0.5);
        state.counters["lookup_ms_p95"] = percentile(times.both, 0.95);
        state.counters["lookup_fingerprint_ms_median"] = percentile(times.fingerprint, 0.5);
        state.counters["lookup_landmarks_ms_median"] = percentile(times.landmarks, 0.5);
        state.counters["lookup_warm_ms_median"] = percentile(warmTimes.both, 0.5);
        state.counters["lookup_warm_ms_p95"] = percentile(warmTimes.both, 0.95);
        state.counters["lookup_cpu_ms_median"] = percentile(times.processor, 0.5);
        state.counters["lookup_cpu_ms_p95"] = percentile(times.processor, 0.95);
        state.counters["lookup_warm_cpu_ms_median"] = percentile(warmTimes.processor, 0.5);
        state.counters["lookup_warm_cpu_ms_p95"] = percentile(warmTimes.processor, 0.95);
        state.counters["lookup_growing_cpu_ms_median"] = percentile(growing.processor, 0.5);
        state.counters["lookup_growing_cpu_ms_p95"] = percentile(growing.processor, 0.95);
        state.counters["lookup_growing_fingerprint_cpu_ms_median"] = percentile(growing.fingerprint, 0.5);
        state.counters["lookup_growing_landmarks_cpu_ms_median"] = percentile(growing.landmarks, 0.5);
        state.counters["fingerprint_votes_median"] = percentile(growing.fingerprintVotes, 0.5);
        state.counters["landmark_votes_median"] = percentile(growing.landmarkVotes, 0.5);
        state.counters["queries"] = static_cast<double>(queries.size());
        state.counters["found_pct"] =
            100.0 * static_cast<double>(found) / static_cast<double>(queries.size());
        state.counters["hits_differing_from_memory"] = static_cast<double>(differing);
    }
}
BENCHMARK(BM_CatalogScale)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace platform
