// The recognition engine on generated songs as a microphone in a living room hears them, under a
// table of conditions: clean, two rooms with a reverberation time about 0.5 s and as much
// reverberant as direct sound (DRR 0 dB), and white noise as loud as the music (0 dB SNR) or louder
// (-5 dB), over 8-second and 4-second excerpts, and noise without a room; and what lookups and whole
// sessions cost. Recorded music, heard as the live session hears it, is measured in
// LiveSessionBenchmark.cpp.
//
// The catalogues hold 10,000 tracks: the songs the excerpts come from, and filler tracks (see
// filledIndex), as generating and fingerprinting 10,000 songs' worth of audio would take hours.
//
// False matches are counted over whole 12-second sessions of generated songs that are not in the
// catalogue, heard under the same condition, and again over only as long as an excerpt, which ends
// in a lookup of less audio.
#include "FillerCatalogue.h"
#include "platform/matching/CatalogIndex.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/LandmarkIndex.h"
#include "platform/matching/MatchSession.h"
#include "platform/matching/QueryConditioner.h"
#include "platform/matching/ReferenceFingerprinter.h"
#include "platform/matching/StreamingMatcher.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/matching/testing/HitEvidence.h"
#include "platform/matching/testing/MeasuredRoom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <set>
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
constexpr std::size_t catalogueSize = 10'000;

constexpr std::size_t unrelatedCount = 100;
constexpr std::uint32_t firstUnrelatedSeed = 90'000;
constexpr double excerptSeconds = 8;
constexpr double sessionSeconds = 12;
// The reverberation runs on from the audio before the excerpt, as it does in a room.
constexpr double leadSeconds = 1;
constexpr std::size_t lookupQueryCount = 32;
constexpr double chunkSeconds = 0.1;

struct Condition {
    std::optional<MeasuredRoom> room;
    std::optional<double> snrDecibels;
    double seconds = excerptSeconds;
};

constexpr MeasuredRoom livingRoom{0.5, 0, 11};
constexpr MeasuredRoom otherRoom{0.55, 0, 23};
const std::array<Condition, 12> conditions = {
    Condition{std::nullopt, std::nullopt},
    Condition{livingRoom, std::nullopt},
    Condition{otherRoom, std::nullopt},
    Condition{livingRoom, 0.0},
    Condition{otherRoom, 0.0},
    Condition{livingRoom, -5.0},
    Condition{otherRoom, -5.0},
    Condition{livingRoom, 0.0, 4},
    Condition{otherRoom, 0.0, 4},
    Condition{std::nullopt, 0.0, 4},
    Condition{std::nullopt, 0.0},
    Condition{std::nullopt, -5.0},
};

// Clean audio of an excerpt with `leadSeconds` before it.
struct Source {
    // None for audio that is not in the catalogue.
    std::optional<std::string> identifier;
    int sampleRate = 0;
    std::vector<float> audio;
};

struct Recording {
    std::optional<std::string> identifier;
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
};

Source sourceOf(std::optional<std::string> identifier, std::span<const float> music, int rate, double start,
                double seconds) {
    const double lead = std::min(start, leadSeconds);
    return {std::move(identifier), rate, excerpt(music, start - lead, seconds + leadSeconds, rate)};
}

Recording heard(std::vector<float> audio, const Source& source, const Condition& condition, double seconds,
                std::uint32_t seed) {
    audio = excerpt(audio, leadSeconds, seconds, source.sampleRate);
    if (condition.snrDecibels) addWhiteNoise(audio, *condition.snrDecibels, seed);
    return {source.identifier, source.sampleRate, toInt16(audio)};
}

// A catalogue, excerpts of its tracks and sessions of unrelated music, each heard under every
// condition on first use.
class MusicSet {
public:
    std::shared_ptr<const CatalogIndex> index(std::size_t trackCount) {
        auto& index = indexes_[trackCount];
        if (!index) index = filledIndex(tracks_, trackCount);
        return index;
    }

    bool empty() const { return tracks_.empty(); }
    std::size_t trackCount() const { return tracks_.size(); }

    const std::vector<Recording>& excerpts(std::size_t condition) {
        return heardUnder(condition, excerptSources_, excerpts_, conditions[condition].seconds, 1);
    }

    const std::vector<Recording>& unrelated(std::size_t condition) {
        return heardUnder(condition, unrelatedSources_, unrelated_, sessionSeconds, 7);
    }

protected:
    std::vector<CatalogEntry> tracks_;
    std::vector<Source> excerptSources_;
    std::vector<Source> unrelatedSources_;

private:
    const std::vector<Recording>& heardUnder(std::size_t condition, const std::vector<Source>& sources,
                                             std::map<std::size_t, std::vector<Recording>>& cache,
                                             double seconds, std::uint32_t firstSeed) {
        auto& recordings = cache[condition];
        if (!recordings.empty()) return recordings;
        const auto& room = conditions[condition].room;
        // Several conditions share a room, whose convolution is the costly part.
        auto& inRoom = inRoom_[{&sources, room ? room->seed : 0}];
        if (inRoom.empty())
            for (const auto& source : sources)
                inRoom.push_back(room ? room->apply(source.audio, source.sampleRate) : source.audio);
        for (std::uint32_t number = 0; number < sources.size(); ++number)
            recordings.push_back(heard(inRoom[number], sources[number], conditions[condition], seconds,
                                       firstSeed + 31 * number));
        return recordings;
    }

    std::map<std::pair<const std::vector<Source>*, std::uint32_t>, std::vector<std::vector<float>>> inRoom_;
    std::map<std::size_t, std::shared_ptr<const CatalogIndex>> indexes_;
    std::map<std::size_t, std::vector<Recording>> excerpts_;
    std::map<std::size_t, std::vector<Recording>> unrelated_;
};

class GeneratedMusic final : public MusicSet {
public:
    static GeneratedMusic& shared() {
        static GeneratedMusic music;
        return music;
    }

private:
    GeneratedMusic() {
        std::mt19937 random(7);
        for (std::uint32_t number = 0; number < songCount; ++number) {
            const auto seed = firstSongSeed + number;
            const auto song = generateSong(seed, songSeconds, sampleRate);
            tracks_.push_back(generatedEntry(seed, song, sampleRate));
            std::uniform_real_distribution<double> start(leadSeconds, songSeconds - sessionSeconds);
            for (int excerpt = 0; excerpt < excerptsPerSong; ++excerpt)
                excerptSources_.push_back(sourceOf(tracks_.back().item.identifier, song, sampleRate,
                                                   start(random), excerptSeconds));
        }
        for (std::uint32_t number = 0; number < unrelatedCount; ++number) {
            const auto song = generateSong(firstUnrelatedSeed + number, sessionSeconds + 2, sampleRate);
            unrelatedSources_.push_back(
                sourceOf(std::nullopt, song, sampleRate, leadSeconds, sessionSeconds));
        }
    }
};

// Feeds the recording in capture-sized chunks with their times, as a session does.
std::optional<MatchVerdict> listen(StreamingMatcher& matcher, const Recording& recording) {
    const auto chunk = static_cast<std::size_t>(chunkSeconds * recording.sampleRate);
    const std::span samples(recording.samples);
    for (std::size_t start = 0; start < samples.size(); start += chunk) {
        const auto piece = samples.subspan(start, std::min(chunk, samples.size() - start));
        if (auto verdict = matcher.feed(piece, recording.sampleRate, static_cast<std::int64_t>(start)))
            return verdict;
    }
    return std::nullopt;
}

// Identification of the excerpts of `music` heard under condition range(0), each listened to for
// the condition's length, and false matches over whole sessions of unrelated music heard alike.
void identify(benchmark::State& state, MusicSet& music) {
    const auto condition = static_cast<std::size_t>(state.range(0));
    const auto index = music.index(catalogueSize);
    const auto& excerpts = music.excerpts(condition);
    const auto& unrelated = music.unrelated(condition);
    StreamingMatcher::Options excerptOptions;
    excerptOptions.maximumAudioSeconds = conditions[condition].seconds;

    std::size_t identified = 0;
    std::size_t misidentified = 0;
    std::size_t falseMatches = 0;
    std::size_t shortSessions = 0;
    std::vector<double> secondsToMatch;
    for (auto _ : state) {
        identified = misidentified = falseMatches = shortSessions = 0;
        secondsToMatch.clear();
        for (const auto& recording : excerpts) {
            StreamingMatcher matcher(index, excerptOptions);
            const auto verdict = listen(matcher, recording);
            if (!verdict || !verdict->mediaItem) continue;
            const auto& named = verdict->mediaItem->shazamID;
            if (named == recording.identifier) {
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
        // An excerpt ends in a lookup of less audio than a session's last: unrelated music must not
        // pass it either.
        if (excerptOptions.maximumAudioSeconds < sessionSeconds)
            for (const auto& recording : unrelated) {
                StreamingMatcher matcher(index, excerptOptions);
                const auto verdict = listen(matcher, recording);
                if (verdict && verdict->mediaItem) ++falseMatches;
                ++shortSessions;
            }
    }
    std::sort(secondsToMatch.begin(), secondsToMatch.end());
    const auto percentOfExcerpts = [&](std::size_t count) {
        return 100.0 * static_cast<double>(count) / static_cast<double>(excerpts.size());
    };
    state.counters["excerpts"] = static_cast<double>(excerpts.size());
    state.counters["landmark_index_mb"] = static_cast<double>(index->landmarks().memoryBytes()) / 1e6;
    state.counters["identified_pct"] = percentOfExcerpts(identified);
    state.counters["wrong_track"] = static_cast<double>(misidentified);
    state.counters["unrelated_false_matches"] = static_cast<double>(falseMatches);
    state.counters["unrelated_sessions"] = static_cast<double>(unrelated.size() + shortSessions);
    if (!secondsToMatch.empty()) {
        state.counters["seconds_to_match_mean"] =
            std::accumulate(secondsToMatch.begin(), secondsToMatch.end(), 0.0) /
            static_cast<double>(secondsToMatch.size());
        state.counters["seconds_to_match_p90"] =
            secondsToMatch[static_cast<std::size_t>(0.9 * static_cast<double>(secondsToMatch.size() - 1))];
    }
}

// Conditions, by range(0): 0 clean; 1, 2 the two rooms; 3, 4 the rooms with noise at 0 dB; 5, 6 at
// -5 dB; 7, 8 four-second excerpts in the rooms with noise at 0 dB; 9 four-second excerpts with
// noise at 0 dB and no room; 10, 11 noise at 0 and -5 dB without a room.
void BM_GeneratedSongs(benchmark::State& state) {
    identify(state, GeneratedMusic::shared());
}
BENCHMARK(BM_GeneratedSongs)->DenseRange(0, conditions.size() - 1)->Iterations(1)->Unit(benchmark::kSecond);

// The first 32 excerpts of generated songs, in the living room with noise at 0 dB, cut to `seconds`
// and made into fingerprints and landmarks as the matcher makes them.
struct LookupQueries {
    std::vector<std::vector<std::uint32_t>> fingerprints;
    std::vector<std::vector<Landmark>> landmarks;
    std::vector<std::optional<std::string>> identifiers;
};

LookupQueries lookupQueries(double seconds) {
    LookupQueries queries;
    const auto& excerpts = GeneratedMusic::shared().excerpts(3);
    for (std::size_t number = 0; number < lookupQueryCount; ++number) {
        const auto raw =
            std::span(excerpts[number].samples).first(static_cast<std::size_t>(seconds * sampleRate));
        QueryConditioner conditioner(sampleRate);
        auto audio = conditioner.process(raw);
        const auto rest = conditioner.finish();
        audio.insert(audio.end(), rest.begin(), rest.end());
        queries.fingerprints.push_back(Fingerprinter::fingerprint(audio, sampleRate));
        queries.landmarks.push_back(
            LandmarkFingerprinter::landmarks(raw, sampleRate, LandmarkFingerprinter::Density::query));
        queries.identifiers.push_back(excerpts[number].identifier);
    }
    return queries;
}

double percentOf(std::size_t count, std::size_t lookups) {
    return 100.0 * static_cast<double>(count) / static_cast<double>(lookups);
}

// The share of the queries whose lookup names the right song and whose evidence alone, weighed as the
// session weighs that kind's hit, clears the bar; and the share whose lookup names it at all.
struct LookupFindings {
    double foundPercent;
    double bestCandidatePercent;
};

template <typename LookUp, typename Weigh>
LookupFindings findings(const CatalogIndex& index, const LookupQueries& queries, LookUp lookUp, Weigh weigh) {
    std::size_t found = 0;
    std::size_t bestCandidates = 0;
    for (std::size_t number = 0; number < lookupQueryCount; ++number) {
        const auto hit = lookUp(number);
        if (!hit || index.item(hit->itemIndex).identifier != queries.identifiers[number]) continue;
        ++bestCandidates;
        if (clearsBar(index, weigh(number, *hit))) ++found;
    }
    return {percentOf(found, lookupQueryCount), percentOf(bestCandidates, lookupQueryCount)};
}

// One fingerprint lookup of a query of range(1) seconds of audio in a catalogue of range(0) tracks.
void BM_Lookup(benchmark::State& state) {
    const auto index = GeneratedMusic::shared().index(static_cast<std::size_t>(state.range(0)));
    const auto queries = lookupQueries(static_cast<double>(state.range(1)));
    std::size_t lookups = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            index->search(queries.fingerprints[lookups++ % queries.fingerprints.size()]));
    const auto [found, bestCandidates] = findings(
        *index, queries, [&](std::size_t number) { return index->search(queries.fingerprints[number]); },
        [&](std::size_t number, const CatalogHit& hit) {
            return MatchEvidence::ofFingerprint(*index, queries.fingerprints[number], hit);
        });
    state.counters["found_pct"] = found;
    state.counters["best_candidate_pct"] = bestCandidates;
}
BENCHMARK(BM_Lookup)->ArgsProduct({{1'000, 10'000}, {4, 8}})->Unit(benchmark::kMillisecond);

// One landmark lookup of the same queries. The matcher makes at most one lookup of either kind for
// a piece of audio, but at the very end, so each kind must keep within a lookup's time on its own.
void BM_LandmarkLookup(benchmark::State& state) {
    const auto index = GeneratedMusic::shared().index(static_cast<std::size_t>(state.range(0)));
    const auto queries = lookupQueries(static_cast<double>(state.range(1)));
    std::size_t lookups = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            index->landmarks().search(queries.landmarks[lookups++ % queries.landmarks.size()]));
    const auto [found, bestCandidates] = findings(
        *index, queries,
        [&](std::size_t number) { return index->landmarks().search(queries.landmarks[number]); },
        [&](std::size_t number, const LandmarkHit& hit) {
            return landmarkEvidence(*index, queries.landmarks[number], hit);
        });
    state.counters["found_pct"] = found;
    state.counters["best_candidate_pct"] = bestCandidates;
    state.counters["landmark_index_mb"] = static_cast<double>(index->landmarks().memoryBytes()) / 1e6;
}
BENCHMARK(BM_LandmarkLookup)->ArgsProduct({{1'000, 10'000}, {4, 8}})->Unit(benchmark::kMillisecond);

// The matcher's work for a whole session over unrelated music (so it listens the full 12 seconds
// and makes every lookup) in the 10,000-track catalogue, fed as fast as it takes it: what a session
// costs without the capture and the waiting around it, steadier to compare than a session in real
// time.
void BM_Session(benchmark::State& state) {
    const auto index = GeneratedMusic::shared().index(catalogueSize);
    const auto& sessions = GeneratedMusic::shared().unrelated(0);
    std::size_t number = 0;
    for (auto _ : state) {
        StreamingMatcher matcher(index);
        benchmark::DoNotOptimize(listen(matcher, sessions[number++ % sessions.size()]));
    }
    state.counters["cpu_pct_of_one_core_in_real_time"] =
        benchmark::Counter(sessionSeconds / 100.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Session)->Unit(benchmark::kMillisecond);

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
    const auto index = GeneratedMusic::shared().index(catalogueSize);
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
