// The recognition engine on generated music as a microphone in a room hears it: a small room's
// reverberation and white noise as loud as the music (0 dB SNR).
//
// The catalogues hold 1,000 and 10,000 tracks: 100 generated songs that the excerpts come from,
// and filler tracks. Generating and fingerprinting 10,000 songs' worth of audio would take hours,
// so a filler track is the fingerprint of one of a few long generated songs, started at a random
// item and XORed with a random mask of 16 bits. The mask keeps the track's own succession of
// sub-fingerprints and spreads the tracks over the index like distinct recordings; real music is
// spread less evenly, so lookups in a real catalogue of the same size may cost somewhat more.
#include "platform/matching/CatalogIndex.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/MatchSession.h"
#include "platform/matching/StreamingMatcher.h"
#include "platform/matching/testing/GeneratedSong.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr int sampleRate = 44100;
constexpr std::size_t songCount = 100;
constexpr double songSeconds = 60;
constexpr std::uint32_t firstSongSeed = 1'000;
constexpr int excerptsPerSong = 2;
constexpr double snrDecibels = 0;

// Chromaprint works at 11,025 Hz, so the filler songs are made at that rate.
constexpr std::size_t fillerSongCount = 16;
constexpr double fillerSongSeconds = 300;
constexpr int fillerSampleRate = 11'025;
constexpr std::uint32_t firstFillerSeed = 50'000;
constexpr double shortestTrackSeconds = 150;
constexpr double longestTrackSeconds = 300;

constexpr std::size_t unrelatedCount = 100;
constexpr std::uint32_t firstUnrelatedSeed = 90'000;
constexpr double sessionSeconds = 12;
constexpr std::size_t lookupQueryCount = 32;
constexpr double chunkSeconds = 0.1;

// The reverberation runs on from the audio before the excerpt, as it does in a room.
std::vector<float> heardInRoom(std::span<const float> song, double start, double seconds,
                               std::uint32_t seed) {
    const double lead = std::min(start, 1.0);
    auto audio = withRoomReverb(excerpt(song, start - lead, seconds + lead, sampleRate), sampleRate);
    audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(lead * sampleRate));
    addWhiteNoise(audio, snrDecibels, seed);
    return audio;
}

struct Recording {
    // None for audio that is not in the catalogue.
    std::optional<std::string> identifier;
    std::vector<std::int16_t> samples;
};

std::uint32_t maskOfSixteenBits(std::mt19937& random) {
    std::array<int, 32> bits{};
    std::iota(bits.begin(), bits.end(), 0);
    std::shuffle(bits.begin(), bits.end(), random);
    std::uint32_t mask = 0;
    for (std::size_t index = 0; index < 16; ++index)
        mask |= 1U << bits[index];
    return mask;
}

class Corpus {
public:
    static Corpus& shared() {
        static Corpus corpus;
        return corpus;
    }

    std::shared_ptr<const CatalogIndex> index(std::size_t trackCount) {
        auto& index = indexes_[trackCount];
        if (!index) index = makeIndex(trackCount);
        return index;
    }

    const std::vector<Recording>& excerpts() const { return excerpts_; }
    const std::vector<Recording>& unrelated() const { return unrelated_; }

private:
    Corpus() {
        std::mt19937 random(7);
        for (std::uint32_t number = 0; number < songCount; ++number) {
            const auto seed = firstSongSeed + number;
            const auto song = generateSong(seed, songSeconds, sampleRate);
            songs_.push_back(generatedEntry(seed, song, sampleRate));
            std::uniform_real_distribution<double> start(0, songSeconds - sessionSeconds);
            for (int excerpt = 0; excerpt < excerptsPerSong; ++excerpt)
                excerpts_.push_back({songs_.back().item.identifier,
                                     toInt16(heardInRoom(song, start(random), sessionSeconds, random()))});
        }
        for (std::uint32_t number = 0; number < unrelatedCount; ++number) {
            const auto song = generateSong(firstUnrelatedSeed + number, sessionSeconds + 1, sampleRate);
            // Half of it clean: unrelated music heard well is the likelier cause of a false match.
            auto audio = number % 2 == 0 ? heardInRoom(song, 1, sessionSeconds, random())
                                         : excerpt(song, 1, sessionSeconds, sampleRate);
            unrelated_.push_back({std::nullopt, toInt16(audio)});
        }
        for (std::uint32_t number = 0; number < fillerSongCount; ++number) {
            const auto song = generateSong(firstFillerSeed + number, fillerSongSeconds, fillerSampleRate);
            fillerSongs_.push_back(Fingerprinter::fingerprint(toInt16(song), fillerSampleRate));
        }
    }

    std::shared_ptr<const CatalogIndex> makeIndex(std::size_t trackCount) const {
        std::vector<CatalogEntry> entries = songs_;
        std::mt19937 random(static_cast<std::uint32_t>(trackCount));
        std::uniform_int_distribution<std::size_t> length(
            static_cast<std::size_t>(shortestTrackSeconds / Fingerprinter::itemSeconds()),
            static_cast<std::size_t>(longestTrackSeconds / Fingerprinter::itemSeconds()));
        for (std::size_t number = entries.size(); number < trackCount; ++number) {
            const auto& source = fillerSongs_[number % fillerSongs_.size()];
            const auto first = std::uniform_int_distribution<std::size_t>(0, source.size() - 1)(random);
            const auto mask = maskOfSixteenBits(random);
            CatalogEntry entry;
            entry.item.identifier = "filler-" + std::to_string(number);
            entry.item.title = entry.item.identifier;
            entry.item.artist = "Filler";
            entry.fingerprint.resize(length(random));
            for (std::size_t item = 0; item < entry.fingerprint.size(); ++item)
                entry.fingerprint[item] = source[(first + item) % source.size()] ^ mask;
            entries.push_back(std::move(entry));
        }
        return std::make_shared<const CatalogIndex>(std::move(entries));
    }

    std::vector<CatalogEntry> songs_;
    std::vector<std::vector<std::uint32_t>> fillerSongs_;
    std::vector<Recording> excerpts_;
    std::vector<Recording> unrelated_;
    std::map<std::size_t, std::shared_ptr<const CatalogIndex>> indexes_;
};

// Feeds the recording in capture-sized chunks with their times, as a session does.
std::optional<MatchVerdict> listen(StreamingMatcher& matcher, const Recording& recording) {
    const auto chunk = static_cast<std::size_t>(chunkSeconds * sampleRate);
    const std::span samples(recording.samples);
    for (std::size_t start = 0; start < samples.size(); start += chunk) {
        const auto piece = samples.subspan(start, std::min(chunk, samples.size() - start));
        if (auto verdict = matcher.feed(piece, sampleRate, static_cast<std::int64_t>(start))) return verdict;
    }
    return std::nullopt;
}

// Identification of the first range(1) seconds of 200 excerpts (two per song) in a catalogue of
// range(0) tracks, and false matches over 12-second sessions of unrelated music (100, half of it
// in the room, half clean).
void BM_Identification(benchmark::State& state) {
    const auto index = Corpus::shared().index(static_cast<std::size_t>(state.range(0)));
    const auto& excerpts = Corpus::shared().excerpts();
    const auto& unrelated = Corpus::shared().unrelated();
    StreamingMatcher::Options excerptOptions;
    excerptOptions.maximumAudioSeconds = static_cast<double>(state.range(1));

    std::size_t identified = 0;
    std::size_t misidentified = 0;
    std::size_t falseMatches = 0;
    std::vector<double> secondsToMatch;
    for (auto _ : state) {
        identified = misidentified = falseMatches = 0;
        secondsToMatch.clear();
        for (const auto& recording : excerpts) {
            StreamingMatcher matcher(index, excerptOptions);
            const auto verdict = listen(matcher, recording);
            if (!verdict || !verdict->mediaItem) continue;
            if (verdict->mediaItem->shazamID == recording.identifier) {
                ++identified;
                secondsToMatch.push_back(matcher.audioSeconds());
            } else {
                ++misidentified;
            }
        }
        for (const auto& recording : unrelated) {
            StreamingMatcher matcher(index);
            const auto verdict = listen(matcher, recording);
            if (verdict && verdict->mediaItem) ++falseMatches;
        }
    }
    std::sort(secondsToMatch.begin(), secondsToMatch.end());
    const auto percentOfExcerpts = [&](std::size_t count) {
        return 100.0 * static_cast<double>(count) / static_cast<double>(excerpts.size());
    };
    state.counters["identified_pct"] = percentOfExcerpts(identified);
    state.counters["misidentified_pct"] = percentOfExcerpts(misidentified);
    state.counters["unrelated_false_matches"] = static_cast<double>(falseMatches);
    state.counters["unrelated_sessions"] = static_cast<double>(unrelated.size());
    if (!secondsToMatch.empty()) {
        state.counters["seconds_to_match_mean"] =
            std::accumulate(secondsToMatch.begin(), secondsToMatch.end(), 0.0) /
            static_cast<double>(secondsToMatch.size());
        state.counters["seconds_to_match_p90"] =
            secondsToMatch[static_cast<std::size_t>(0.9 * static_cast<double>(secondsToMatch.size() - 1))];
    }
}
// Eight-second excerpts, and for comparison the whole 12 s that a session listens for.
BENCHMARK(BM_Identification)
    ->Args({1'000, 8})
    ->Args({10'000, 8})
    ->Args({10'000, 12})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// One lookup of a query of range(1) seconds of audio in a catalogue of range(0) tracks; the
// queries are the first 32 excerpts.
void BM_Lookup(benchmark::State& state) {
    const auto index = Corpus::shared().index(static_cast<std::size_t>(state.range(0)));
    const auto seconds = static_cast<double>(state.range(1));
    std::vector<std::vector<std::uint32_t>> queries;
    const auto& excerpts = Corpus::shared().excerpts();
    for (std::size_t number = 0; number < lookupQueryCount; ++number)
        queries.push_back(Fingerprinter::fingerprint(
            std::span(excerpts[number].samples).first(static_cast<std::size_t>(seconds * sampleRate)),
            sampleRate));

    std::size_t lookups = 0;
    std::size_t found = 0;
    std::size_t bestCandidates = 0;
    for (auto _ : state) {
        const auto number = lookups++ % queries.size();
        const auto hit = index->search(queries[number]);
        benchmark::DoNotOptimize(hit);
        if (!hit || index->item(hit->itemIndex).identifier != excerpts[number].identifier) continue;
        ++bestCandidates;
        if (hit->confidence >= CatalogIndex::matchThreshold) ++found;
    }
    const auto percentOfLookups = [&](std::size_t count) {
        return 100.0 * static_cast<double>(count) / static_cast<double>(lookups);
    };
    state.counters["found_pct"] = percentOfLookups(found);
    // The right song aligned best, confident or not.
    state.counters["best_candidate_pct"] = percentOfLookups(bestCandidates);
}
BENCHMARK(BM_Lookup)->ArgsProduct({{1'000, 10'000}, {4, 8, 12}})->Unit(benchmark::kMillisecond);

double cpuSeconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

class VerdictWaiter final : public MatchSessionDelegate {
public:
    void didFindMatch(MatchSession&, const Match&) override { settle(); }
    void didNotFindMatch(MatchSession&, const std::optional<MatchingError>&) override { settle(); }

    bool done() {
        std::lock_guard lock(mutex_);
        return done_;
    }

    void wait() {
        std::unique_lock lock(mutex_);
        settled_.wait(lock, [&] { return done_; });
    }

private:
    void settle() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        settled_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable settled_;
    bool done_ = false;
};

// A whole session over unrelated music (so it listens the full 12 seconds and makes every
// lookup) in the 10,000-track catalogue, fed in real time in chunks of range(0) milliseconds of
// 48 kHz stereo float audio, as a capture device delivers it. The engine's CPU time is that of the
// session's thread (fingerprinting, lookups, waking for each chunk) and of the capture side's
// calls into the session (mixdown, queueing); the process's time adds this benchmark's own pacing,
// whose system calls are costly on a virtual machine.
void BM_RealTimeListening(benchmark::State& state) {
    const auto index = Corpus::shared().index(10'000);
    constexpr int captureRate = 48'000;
    const auto song = generateSong(firstUnrelatedSeed + unrelatedCount, sessionSeconds + 1, captureRate);
    std::vector<float> stereo;
    stereo.reserve(2 * song.size());
    for (const float sample : song)
        stereo.insert(stereo.end(), {sample, sample});
    const auto chunkFrames = static_cast<std::size_t>(captureRate * state.range(0) / 1000);
    const AudioFormat format{captureRate, 2, SampleFormat::float32};

    double engineSeconds = 0;
    double processSeconds = 0;
    double audioSeconds = 0;
    for (auto _ : state) {
        auto waiter = std::make_shared<VerdictWaiter>();
        const auto processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto feederStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        double feedingSeconds = 0;
        std::size_t frame = 0;
        {
            MatchSession session([&] { return index; }, waiter);
            const auto start = std::chrono::steady_clock::now();
            for (; frame + chunkFrames <= song.size() && !waiter->done(); frame += chunkFrames) {
                std::this_thread::sleep_until(
                    start +
                    std::chrono::duration<double>(static_cast<double>(frame + chunkFrames) / captureRate));
                const auto chunk = std::span(stereo).subspan(2 * frame, 2 * chunkFrames);
                const auto callStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                session.matchStreamingBuffer({format, std::as_bytes(chunk)},
                                             AudioTime{static_cast<std::int64_t>(frame), captureRate});
                feedingSeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - callStart;
            }
            waiter->wait();
        }
        const auto process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        const auto feeder = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - feederStart;
        engineSeconds += process - feeder + feedingSeconds;
        processSeconds += process;
        audioSeconds += static_cast<double>(frame) / captureRate;
    }
    state.counters["engine_cpu_seconds_per_audio_second"] = engineSeconds / audioSeconds;
    state.counters["engine_cpu_pct_of_one_core"] = 100 * engineSeconds / audioSeconds;
    state.counters["process_cpu_pct_of_one_core"] = 100 * processSeconds / audioSeconds;
    state.counters["audio_seconds"] = audioSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RealTimeListening)->Arg(10)->Arg(100)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace platform
