// The live session on recorded music as a microphone in a living room hears it. Each query is a
// continuous 15-second stretch of a catalogued recording from a random point, the song going on
// as in a room, captured at range(0) Hz and fed to a matcher with the options the program's session
// uses, in 0.1-second buffers with their times, until its verdict: nothing forces a lookup at the
// query's end, and the session gives up at its own limit. It reports how many queries were found
// within 3, 5, 8 and 12 seconds of audio, the median time to answer and the wrong answers, under
// each condition: clean; a room (reverberation time 0.5 s, as much reverberant as direct sound);
// pink noise as loud as the music and 5 dB louder, in the room; and four voices talking as loud as
// the music, in the room.
//
// The music comes from Debian packages (scripts/install-deps benchmarks installs them): the
// tuning set (wesnoth-1.16-music), on which the matcher's constants were chosen, and the checking set
// (hyperrogue-music and warzone2100-music), never tuned on, reported side by side. One piece in
// five of each is left out of the catalogue and heard as uncatalogued music, with all of
// singularity-music, speech alone and pink noise alone: at least 1,000 sessions of music in every
// condition, none of which may name a catalogued item. Two catalogue items may hold one recording
// (a soundtrack reusing a passage): a named item whose audio at the named offset correlates with
// what was heard is the same recording, no wrong answer.
//
// The catalogue is a real library's size: the catalogued recordings filled up to 16,000 tracks (see
// filledIndex), which at 225 s a filler track on average and with the landmarks recorded music
// holds per frame give as many sub-fingerprints and landmarks as 20,000 three-minute songs. The
// CPU figure is the matcher's time over the uncatalogued sessions, which run to the session's limit
// with every lookup, against the audio they took.
#include "FillerCatalogue.h"
#include "RecordedMusic.h"
#include "platform/matching/ReferenceFingerprinter.h"
#include "platform/matching/StreamingMatcher.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/matching/testing/MeasuredRoom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t catalogueSize = 16'000;
constexpr double querySeconds = 15;
// The reverberation runs on from the audio before the query, as it does in a room.
constexpr double leadSeconds = 1;
constexpr double bufferSeconds = 0.1;
constexpr std::array<double, 4> answerDeadlines = {3, 5, 8, 12};
constexpr int queriesPerRecording = 3;
// One piece in this many is left out of the catalogue and heard as uncatalogued music.
constexpr std::size_t heldOutEvery = 5;
constexpr std::size_t uncataloguedSessionsPerCondition = 1'000;
constexpr std::size_t speechSessionsPerCondition = 50;
constexpr std::size_t noiseSessionsPerCondition = 50;
// Unrelated recordings correlate at about 0.1 at their best lag; one recording under two names
// near 1.
constexpr double sameRecordingCorrelation = 0.5;
constexpr int correlationRate = 4'000;
constexpr double correlationSeconds = 8;
constexpr double correlationLagSeconds = 0.5;
// The level the capture's gain brings the room's sound to, well below clipping.
constexpr double heardLevel = 0.1;
constexpr std::size_t workerCount = 4;

enum class Role { tuning, checking, uncatalogued };

struct MusicPackage {
    const char* name;
    const char* folder;
    Role role;
};

constexpr std::array<MusicPackage, 4> packages = {{
    {"wesnoth-1.16-music", "/usr/share/games/wesnoth/1.16/data/core/music", Role::tuning},
    {"hyperrogue-music", "/usr/share/hyperrogue/music", Role::checking},
    {"warzone2100-music", "/usr/share/games/warzone2100/music", Role::checking},
    {"singularity-music", "/usr/share/games/singularity/music", Role::uncatalogued},
}};

constexpr MeasuredRoom livingRoom{0.5, 0, 11};
// Where the talkers sit.
constexpr MeasuredRoom talkersRoom{0.5, 0, 23};

enum class Noise { none, pink, voices };

struct Condition {
    const char* name;
    bool room;
    Noise noise;
    double snrDecibels;
};

constexpr std::array<Condition, 5> conditions = {{
    {"clean", false, Noise::none, 0},
    {"room", true, Noise::none, 0},
    {"pink noise 0 dB + room", true, Noise::pink, 0},
    {"pink noise -5 dB + room", true, Noise::pink, -5},
    {"four voices 0 dB + room", true, Noise::voices, 0},
}};

struct Recording {
    std::string identifier;
    std::filesystem::path file;
    Role role;
    bool catalogued;
    double seconds;
};

// The name of the piece a recording is a version of: another recording's name that it extends by
// digits, "-old", "-epic" or "_enhanced" ("defeat2" and "battle-epic" are versions of "defeat" and
// "battle"), or its own. Numbered tracks ("track7", "track12") of a folder without a "track" are
// pieces of their own.
std::string pieceOf(const std::string& name, const std::set<std::string>& names) {
    auto base = name;
    for (const std::string suffix : {"-old", "-epic", "_enhanced"})
        if (base.ends_with(suffix)) base.resize(base.size() - suffix.size());
    auto stem = base;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back())))
        stem.pop_back();
    if (names.contains(stem)) return stem;
    return names.contains(base) ? base : name;
}

void runInParallel(const std::vector<std::function<void()>>& jobs) {
    std::atomic<std::size_t> next = 0;
    std::vector<std::jthread> workers;
    for (std::size_t worker = 0; worker < workerCount; ++worker)
        workers.emplace_back([&] {
            for (auto job = next++; job < jobs.size(); job = next++)
                jobs[job]();
        });
}

// The catalogue of every package's catalogued recordings, and the recordings by identifier.
class RecordedCatalogue {
public:
    static RecordedCatalogue& shared() {
        static RecordedCatalogue catalogue;
        return catalogue;
    }

    std::shared_ptr<const CatalogIndex> index;
    std::vector<Recording> recordings;
    std::map<std::string, std::size_t> byIdentifier;
    std::map<std::string, std::string> pieces;
    std::vector<std::string> missingPackages;
    // Of the catalogued recordings, which MatchEvidence counts on to tell a catalogue's offsets.
    double landmarksPerFrame = 0;

private:
    RecordedCatalogue() {
        for (const auto& package : packages) {
            const auto files = recordingsIn(package.folder);
            if (files.empty()) missingPackages.emplace_back(package.name);
            std::set<std::string> names;
            for (const auto& file : files)
                names.insert(file.stem().string());
            // Versions of one piece are held out together, as a match of one for the other is no
            // false match.
            std::map<std::string, std::size_t> pieceNumbers;
            for (const auto& file : files) {
                const auto piece = pieceOf(file.stem().string(), names);
                pieceNumbers.emplace(piece, pieceNumbers.size());
                const auto identifier = std::string(package.name) + "/" + file.stem().string();
                const bool heldOut = package.role == Role::uncatalogued ||
                                     pieceNumbers[piece] % heldOutEvery == heldOutEvery - 1;
                pieces[identifier] = std::string(package.name) + "/" + piece;
                recordings.push_back({identifier, file, package.role, !heldOut, 0});
            }
        }
        std::vector<std::optional<CatalogEntry>> entries(recordings.size());
        std::vector<std::function<void()>> jobs;
        for (std::size_t number = 0; number < recordings.size(); ++number)
            jobs.emplace_back([&, number] {
                auto& recording = recordings[number];
                const auto music = readRecording(recording.file);
                if (!music) return;
                recording.seconds = music->seconds();
                if (!recording.catalogued) return;
                ReferenceFingerprinter fingerprinter(music->sampleRate);
                fingerprinter.feed(toInt16(music->samples));
                auto fingerprint = fingerprinter.finish();
                CatalogEntry entry{{recording.identifier, recording.identifier, "Recorded", {}},
                                   std::move(fingerprint),
                                   fingerprinter.takeLandmarks()};
                entry.item.details.duration = recording.seconds;
                entries[number] = std::move(entry);
            });
        runInParallel(jobs);
        std::vector<CatalogEntry> catalogued;
        double landmarks = 0;
        double frames = 0;
        for (std::size_t number = 0; number < recordings.size(); ++number) {
            byIdentifier[recordings[number].identifier] = number;
            if (!entries[number]) continue;
            landmarks += static_cast<double>(entries[number]->landmarks.size());
            frames += recordings[number].seconds / LandmarkFingerprinter::frameSeconds();
            catalogued.push_back(std::move(*entries[number]));
        }
        landmarksPerFrame = landmarks / frames;
        index = filledIndex(std::move(catalogued), catalogueSize, landmarksPerFrame);
    }
};

// Pink noise by Paul Kellet's filter of white noise: within 0.05 dB of -3 dB per octave over the
// band the matcher hears.
std::vector<float> pinkNoise(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> white(0, 1);
    std::array<float, 7> state{};
    std::vector<float> noise(count);
    for (auto& sample : noise) {
        const float input = white(random);
        state[0] = 0.99886F * state[0] + input * 0.0555179F;
        state[1] = 0.99332F * state[1] + input * 0.0750759F;
        state[2] = 0.96900F * state[2] + input * 0.1538520F;
        state[3] = 0.86650F * state[3] + input * 0.3104856F;
        state[4] = 0.55000F * state[4] + input * 0.5329522F;
        state[5] = -0.7616F * state[5] - input * 0.0168980F;
        sample = state[0] + state[1] + state[2] + state[3] + state[4] + state[5] + state[6] + input * 0.5362F;
        state[6] = input * 0.115926F;
    }
    return noise;
}

double powerOf(std::span<const float> samples) {
    double power = 0;
    for (const float sample : samples)
        power += static_cast<double>(sample) * sample;
    return samples.empty() ? 0 : power / static_cast<double>(samples.size());
}

void scaleTo(std::vector<float>& samples, double level) {
    const double power = powerOf(samples);
    if (power <= 0) return;
    const auto gain = static_cast<float>(level / std::sqrt(power));
    for (auto& sample : samples)
        sample *= gain;
}

// Four people reading aloud at once, in the talkers' corner of the room, at `rate`: espeak-ng's
// voices, each looped to the babble's length from a point of its own.
constexpr std::array<const char*, 4> voices = {"en-us", "en-gb+f3", "en+m3", "en-us+f4"};
constexpr std::array<const char*, 4> readings = {
    "The weather will stay dry for most of the week, with a chance of showers on Thursday afternoon. "
    "Temperatures climb slowly towards the weekend, and the wind turns to the south west by Sunday. "
    "Drivers should expect fog on the coast road early in the morning.",
    "I told her the train leaves at half past seven, but she said the timetable changed in spring and "
    "nobody bothered to tell anyone. So we walked to the station anyway, bought two coffees, and "
    "waited on the cold platform while the announcements kept apologising.",
    "Add the flour a spoonful at a time and keep stirring, otherwise the sauce goes lumpy. When it "
    "thickens, pour in the milk, season it with salt, pepper and a little nutmeg, and let it simmer "
    "gently for ten minutes before you spread it over the vegetables.",
    "The committee met on Tuesday to discuss the new library, the parking on the high street and the "
    "summer festival. After a long debate they agreed to ask the council for a larger budget and to "
    "hold a public meeting in the town hall next month.",
};
constexpr double babbleSeconds = 90;

std::optional<std::vector<float>> babble(int rate) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvell-babble-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto length = static_cast<std::size_t>(babbleSeconds * rate);
    std::vector<float> mix(length, 0);
    std::mt19937 random(17);
    bool spoken = true;
    for (std::size_t voice = 0; voice < voices.size() && spoken; ++voice) {
        const auto text = folder / ("reading" + std::to_string(voice) + ".txt");
        const auto speech = folder / ("reading" + std::to_string(voice) + ".wav");
        std::ofstream(text) << readings[voice];
        const auto command = std::string("espeak-ng -v ") + voices[voice] + " -s 165 -w '" + speech.string() +
                             "' -f '" + text.string() + "' 2>/dev/null";
        const auto recording = std::system(command.c_str()) == 0 ? readRecording(speech) : std::nullopt;
        spoken = recording && !recording->samples.empty();
        if (!spoken) break;
        auto voiceAudio = resampled(recording->samples, recording->sampleRate, rate);
        scaleTo(voiceAudio, 1);
        const auto start = std::uniform_int_distribution<std::size_t>(0, voiceAudio.size() - 1)(random);
        for (std::size_t index = 0; index < length; ++index)
            mix[index] += voiceAudio[(start + index) % voiceAudio.size()];
    }
    std::filesystem::remove_all(folder);
    if (!spoken) return std::nullopt;
    return talkersRoom.apply(mix, rate);
}

// `count` samples of `source` from a random point, looped.
std::vector<float> stretchOf(std::span<const float> source, std::size_t count, std::mt19937& random) {
    const auto start = std::uniform_int_distribution<std::size_t>(0, source.size() - 1)(random);
    std::vector<float> stretch(count);
    for (std::size_t index = 0; index < count; ++index)
        stretch[index] = source[(start + index) % source.size()];
    return stretch;
}

// What the microphone takes of `inRoom` (the source as the room returns it, with `leadSeconds`
// before) under `condition`.
std::vector<std::int16_t> heard(std::span<const float> clean, std::span<const float> inRoom,
                                const Condition& condition, int rate, std::span<const float> voicesAudio,
                                std::uint32_t seed) {
    const auto lead = static_cast<std::size_t>(leadSeconds * rate);
    const auto& source = condition.room ? inRoom : clean;
    std::vector<float> audio(source.begin() + static_cast<std::ptrdiff_t>(std::min(lead, source.size())),
                             source.end());
    if (condition.noise != Noise::none) {
        std::mt19937 random(seed);
        auto noise = condition.noise == Noise::pink ? pinkNoise(audio.size(), seed)
                                                    : stretchOf(voicesAudio, audio.size(), random);
        scaleTo(noise, std::sqrt(powerOf(audio) / std::pow(10, condition.snrDecibels / 10)));
        for (std::size_t index = 0; index < audio.size(); ++index)
            audio[index] += noise[index];
    }
    scaleTo(audio, heardLevel);
    return toInt16(audio);
}

struct Answer {
    std::optional<std::string> named;
    double offsetSeconds = 0;
    // Audio taken when the verdict came.
    double seconds = 0;
};

// Feeds the audio in capture-sized buffers with their times, as the session does, adding the
// matcher's CPU time to `cpuSeconds`.
Answer listen(const std::shared_ptr<const CatalogIndex>& index, std::span<const std::int16_t> audio, int rate,
              double& cpuSeconds) {
    StreamingMatcher matcher(index);
    const auto buffer = static_cast<std::size_t>(bufferSeconds * rate);
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    Answer answer;
    for (std::size_t first = 0; first < audio.size() && !matcher.hasVerdict(); first += buffer) {
        const auto piece = audio.subspan(first, std::min(buffer, audio.size() - first));
        const auto verdict = matcher.feed(piece, rate, static_cast<std::int64_t>(first));
        if (verdict && verdict->mediaItem) {
            answer.named = verdict->mediaItem->shazamID;
            answer.offsetSeconds = verdict->mediaItem->matchOffset;
        }
    }
    answer.seconds = matcher.audioSeconds();
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    cpuSeconds += static_cast<double>(end.tv_sec - start.tv_sec) +
                  1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
    return answer;
}

// The best normalised correlation of `heardFrom` seconds of one recording with another from
// `namedFrom`, within half a second either side.
double correlation(const RecordedMusic& heardMusic, double heardFrom, const RecordedMusic& named,
                   double namedFrom) {
    const auto cut = [](const RecordedMusic& music, double from, double seconds) {
        const auto first = static_cast<std::size_t>(std::max(0.0, from) * music.sampleRate);
        const auto count = static_cast<std::size_t>(seconds * music.sampleRate);
        const auto begin = std::min(first, music.samples.size());
        const auto end = std::min(first + count, music.samples.size());
        return resampled(std::span(music.samples).subspan(begin, end - begin), music.sampleRate,
                         correlationRate);
    };
    const auto heardPart = cut(heardMusic, heardFrom, correlationSeconds);
    const auto namedPart =
        cut(named, namedFrom - correlationLagSeconds, correlationSeconds + 2 * correlationLagSeconds);
    const auto lags = static_cast<std::size_t>(2 * correlationLagSeconds * correlationRate);
    const double heardEnergy = powerOf(heardPart) * static_cast<double>(heardPart.size());
    double best = 0;
    for (std::size_t lag = 0; lag <= lags && lag + heardPart.size() <= namedPart.size(); ++lag) {
        double product = 0;
        double namedEnergy = 0;
        for (std::size_t index = 0; index < heardPart.size(); ++index) {
            product += static_cast<double>(heardPart[index]) * namedPart[lag + index];
            namedEnergy += static_cast<double>(namedPart[lag + index]) * namedPart[lag + index];
        }
        if (heardEnergy > 0 && namedEnergy > 0)
            best = std::max(best, product / std::sqrt(heardEnergy * namedEnergy));
    }
    return best;
}

struct QueryFigures {
    std::size_t queries = 0;
    std::array<std::size_t, answerDeadlines.size()> found{};
    std::vector<double> secondsToAnswer;
    std::size_t wrong = 0;
    // Named another catalogue item holding the same recording.
    std::size_t sameRecording = 0;
};

struct FalseMatchFigures {
    std::size_t musicSessions = 0;
    std::size_t musicFalse = 0;
    std::size_t musicSameRecording = 0;
    std::size_t speechSessions = 0;
    std::size_t speechFalse = 0;
    std::size_t noiseSessions = 0;
    std::size_t noiseFalse = 0;
};

class LiveSessionRun {
public:
    LiveSessionRun(RecordedCatalogue& catalogue, int rate, std::vector<float> voicesAudio)
        : catalogue_(catalogue), rate_(rate), voices_(std::move(voicesAudio)) {}

    void run() {
        std::vector<std::function<void()>> jobs;
        std::size_t uncatalogued = 0;
        const auto longEnough = [](const Recording& recording) {
            return recording.seconds >= querySeconds + 2 * leadSeconds;
        };
        for (const auto& recording : catalogue_.recordings)
            if (!recording.catalogued && longEnough(recording)) ++uncatalogued;
        for (std::size_t number = 0; number < catalogue_.recordings.size(); ++number) {
            const auto& recording = catalogue_.recordings[number];
            if (!longEnough(recording)) continue;
            if (recording.catalogued) {
                jobs.emplace_back([this, number] { queryRecording(number); });
            } else {
                const auto sessions = (uncataloguedSessionsPerCondition + uncatalogued - 1) / uncatalogued;
                jobs.emplace_back([this, number, sessions] { listenToUncatalogued(number, sessions); });
            }
        }
        for (std::size_t session = 0; session < speechSessionsPerCondition + noiseSessionsPerCondition;
             ++session)
            jobs.emplace_back(
                [this, session] { listenToNoise(session, session < speechSessionsPerCondition); });
        runInParallel(jobs);
    }

    void report(benchmark::State& state) const {
        std::printf("\nLive session at %d Hz (commit measured: see git log)\n", rate_);
        for (const auto role : {Role::tuning, Role::checking}) {
            const auto* name = role == Role::tuning ? "tuning" : "checking";
            std::printf(
                "\n%s set | queries | found 3 s | 5 s | 8 s | 12 s | median s | wrong | same recording\n",
                name);
            for (std::size_t condition = 0; condition < conditions.size(); ++condition) {
                const auto& figures = queries_.at({role, condition});
                auto times = figures.secondsToAnswer;
                std::sort(times.begin(), times.end());
                const double median = times.empty() ? 0 : times[times.size() / 2];
                std::array<double, answerDeadlines.size()> percent{};
                for (std::size_t deadline = 0; deadline < answerDeadlines.size(); ++deadline)
                    percent[deadline] = 100.0 * static_cast<double>(figures.found[deadline]) /
                                        static_cast<double>(std::max<std::size_t>(1, figures.queries));
                std::printf("%s | %zu | %.1f | %.1f | %.1f | %.1f | %.1f | %zu | %zu\n",
                            conditions[condition].name, figures.queries, percent[0], percent[1], percent[2],
                            percent[3], median, figures.wrong, figures.sameRecording);
                const auto prefix = std::string(name) + "_" + std::to_string(condition) + "_";
                state.counters[prefix + "found_8s_pct"] = percent[2];
                state.counters[prefix + "found_12s_pct"] = percent[3];
                state.counters[prefix + "median_s"] = median;
                state.counters[prefix + "wrong"] = static_cast<double>(figures.wrong);
            }
        }
        std::printf(
            "\nuncatalogued | music sessions | false | same recording | speech | false | noise | false\n");
        std::size_t falseMatches = 0;
        std::size_t sessions = 0;
        for (std::size_t condition = 0; condition < conditions.size(); ++condition) {
            const auto& figures = falseMatches_.at(condition);
            std::printf("%s | %zu | %zu | %zu | %zu | %zu | %zu | %zu\n", conditions[condition].name,
                        figures.musicSessions, figures.musicFalse, figures.musicSameRecording,
                        figures.speechSessions, figures.speechFalse, figures.noiseSessions,
                        figures.noiseFalse);
            falseMatches += figures.musicFalse + figures.speechFalse + figures.noiseFalse;
            sessions += figures.musicSessions + figures.speechSessions + figures.noiseSessions;
        }
        const double cpuPercent = 100 * cpuSeconds_ / audioSeconds_;
        std::printf("\nCPU while listening: %.2f %% of one core\n", cpuPercent);
        std::printf("Reference landmarks per frame: %.3f\n", catalogue_.landmarksPerFrame);
        const auto& index = *catalogue_.index;
        std::printf("Catalogue: %zu tracks, %zu sub-fingerprints, %zu landmarks\n", index.size(),
                    index.parts().fingerprints.size(), index.landmarks().landmarkCount());
        state.counters["false_matches"] = static_cast<double>(falseMatches);
        state.counters["uncatalogued_sessions"] = static_cast<double>(sessions);
        state.counters["cpu_pct_of_one_core"] = cpuPercent;
    }

private:
    // The clean audio of `seconds` of `music` from `start`, with the lead before it, at the capture
    // rate, and the same as the living room returns it.
    std::pair<std::vector<float>, std::vector<float>> sourceOf(const RecordedMusic& music, double start,
                                                               double seconds) const {
        const auto first = static_cast<std::size_t>((start - leadSeconds) * music.sampleRate);
        const auto count = static_cast<std::size_t>((seconds + leadSeconds) * music.sampleRate);
        auto clean =
            resampled(std::span(music.samples).subspan(first, std::min(count, music.samples.size() - first)),
                      music.sampleRate, rate_);
        auto inRoom = livingRoom.apply(clean, rate_);
        return {std::move(clean), std::move(inRoom)};
    }

    bool isSameRecording(const RecordedMusic& music, double start, const Answer& answer) const {
        const auto named = catalogue_.byIdentifier.find(*answer.named);
        if (named == catalogue_.byIdentifier.end()) return false;
        const auto namedMusic = readRecording(catalogue_.recordings[named->second].file);
        return namedMusic &&
               correlation(music, start, *namedMusic, answer.offsetSeconds) >= sameRecordingCorrelation;
    }

    void queryRecording(std::size_t number) {
        const auto& recording = catalogue_.recordings[number];
        const auto music = readRecording(recording.file);
        if (!music) return;
        std::mt19937 random(static_cast<std::uint32_t>(number));
        std::uniform_real_distribution<double> startOf(leadSeconds, music->seconds() - querySeconds);
        for (int query = 0; query < queriesPerRecording; ++query) {
            const double start = startOf(random);
            const auto [clean, inRoom] = sourceOf(*music, start, querySeconds);
            for (std::size_t condition = 0; condition < conditions.size(); ++condition) {
                const auto seed = static_cast<std::uint32_t>(1'000 * number + 10 * query + condition);
                const auto audio = heard(clean, inRoom, conditions[condition], rate_, voices_, seed);
                double cpuSeconds = 0;
                const auto answer = listen(catalogue_.index, audio, rate_, cpuSeconds);
                const bool right = answer.named && catalogue_.pieces.at(*answer.named) ==
                                                       catalogue_.pieces.at(recording.identifier);
                const bool same = answer.named && !right && isSameRecording(*music, start, answer);
                std::lock_guard lock(mutex_);
                auto& figures = queries_[{recording.role, condition}];
                ++figures.queries;
                if (answer.named && !right && !same) ++figures.wrong;
                if (same) ++figures.sameRecording;
                if (!right && !same) continue;
                figures.secondsToAnswer.push_back(answer.seconds);
                for (std::size_t deadline = 0; deadline < answerDeadlines.size(); ++deadline)
                    if (answer.seconds <= answerDeadlines[deadline] + 1e-9) ++figures.found[deadline];
            }
        }
    }

    void listenToUncatalogued(std::size_t number, std::size_t sessions) {
        const auto& recording = catalogue_.recordings[number];
        const auto music = readRecording(recording.file);
        if (!music) return;
        const double sessionSeconds = StreamingMatcher::Options{}.maximumAudioSeconds;
        std::mt19937 random(static_cast<std::uint32_t>(number) + 50'000);
        std::uniform_real_distribution<double> startOf(leadSeconds, music->seconds() - sessionSeconds);
        for (std::size_t session = 0; session < sessions; ++session) {
            const double start = startOf(random);
            const auto [clean, inRoom] = sourceOf(*music, start, sessionSeconds);
            for (std::size_t condition = 0; condition < conditions.size(); ++condition) {
                const auto seed =
                    static_cast<std::uint32_t>(7'000'000 + 1'000 * number + 10 * session + condition);
                const auto audio = heard(clean, inRoom, conditions[condition], rate_, voices_, seed);
                double cpuSeconds = 0;
                const auto answer = listen(catalogue_.index, audio, rate_, cpuSeconds);
                const bool same = answer.named && isSameRecording(*music, start, answer);
                std::lock_guard lock(mutex_);
                auto& figures = falseMatches_[condition];
                ++figures.musicSessions;
                if (answer.named && !same) ++figures.musicFalse;
                if (same) ++figures.musicSameRecording;
                cpuSeconds_ += cpuSeconds;
                audioSeconds_ += answer.seconds;
            }
        }
    }

    // Speech alone (the talkers, then the room around the microphone) or pink noise alone.
    void listenToNoise(std::size_t session, bool speech) {
        const double sessionSeconds = StreamingMatcher::Options{}.maximumAudioSeconds;
        const auto count = static_cast<std::size_t>((sessionSeconds + leadSeconds) * rate_);
        std::mt19937 random(static_cast<std::uint32_t>(session) + 90'000);
        const auto clean = speech ? stretchOf(voices_, count, random)
                                  : pinkNoise(count, static_cast<std::uint32_t>(session) + 91'000);
        const auto inRoom = livingRoom.apply(clean, rate_);
        for (std::size_t condition = 0; condition < conditions.size(); ++condition) {
            const auto seed = static_cast<std::uint32_t>(9'000'000 + 10 * session + condition);
            const auto audio = heard(clean, inRoom, conditions[condition], rate_, voices_, seed);
            double cpuSeconds = 0;
            const auto answer = listen(catalogue_.index, audio, rate_, cpuSeconds);
            std::lock_guard lock(mutex_);
            auto& figures = falseMatches_[condition];
            ++(speech ? figures.speechSessions : figures.noiseSessions);
            if (answer.named) ++(speech ? figures.speechFalse : figures.noiseFalse);
        }
    }

    RecordedCatalogue& catalogue_;
    int rate_;
    std::vector<float> voices_;
    std::mutex mutex_;
    std::map<std::pair<Role, std::size_t>, QueryFigures> queries_;
    std::map<std::size_t, FalseMatchFigures> falseMatches_;
    double cpuSeconds_ = 0;
    double audioSeconds_ = 0;
};

void BM_LiveSession(benchmark::State& state) {
    const auto rate = static_cast<int>(state.range(0));
    auto& catalogue = RecordedCatalogue::shared();
    if (!catalogue.missingPackages.empty()) {
        std::string missing;
        for (const auto& name : catalogue.missingPackages)
            missing += " " + name;
        state.SkipWithError(
            ("no recorded music of" + missing + ": scripts/install-deps benchmarks installs it").c_str());
        return;
    }
    auto voicesAudio = babble(rate);
    if (!voicesAudio) {
        state.SkipWithError("espeak-ng speaks no voices: scripts/install-deps benchmarks installs it");
        return;
    }
    LiveSessionRun run(catalogue, rate, std::move(*voicesAudio));
    for (auto _ : state)
        run.run();
    run.report(state);
}
BENCHMARK(BM_LiveSession)->Arg(48'000)->Arg(16'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace platform
