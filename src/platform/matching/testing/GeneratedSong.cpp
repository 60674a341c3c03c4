/*
 * Synthesizes repeatable music from a seed, degrades audio with noise and reverberation, cuts
 * excerpts and turns audio into catalogue entries. generateSong() draws the musical choices from
 * one Random and has a Synthesizer add the sounds into one buffer, which is scaled to a fixed peak
 * at the end. The order of the draws is part of the result: a draw added, dropped or moved changes
 * the song from there on. Lengths follow the sample rate but the song's own draws do not, so a
 * seed gives the same tune at another rate.
 */
#include "platform/matching/testing/GeneratedSong.h"

#include "platform/audio/PcmBuffer.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/ReferenceFingerprinter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace platform {

namespace {

// Draws from the raw generator only, so that the audio is the same with every standard library.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}

    // The top 27 bits over 2^27 (134217728) give a value from 0 up to, but not including, 1.
    double uniform() { return static_cast<double>(engine_() >> 5) / 134217728.0; }
    double uniform(double low, double high) { return low + uniform() * (high - low); }
    // As uniform() stays under 1, the result runs from 0 to `bound` - 1.
    int below(int bound) { return static_cast<int>(uniform() * bound); }
    double gaussian() {
        // Box-Muller, with two draws for each value. The logarithm of 0 is infinite, so a draw of
        // 0 is raised to 1e-12; the next possible draw, 1 / 2^27 or about 7.5e-9, is already above
        // that.
        const double first = std::max(uniform(), 1e-12);
        return std::sqrt(-2 * std::log(first)) * std::cos(2 * std::numbers::pi * uniform());
    }

private:
    std::mt19937 engine_;
};

// Adds each sound to what the buffer holds, so the sum may pass 1 until generateSong() scales it.
// The buffer is held by reference and must outlive this object.
class Synthesizer {
public:
    Synthesizer(std::vector<float>& out, int sampleRate) : out_(out), sampleRate_(sampleRate) {}

    void note(double start, double duration, double frequency, double amplitude, int harmonics,
              double brightness, double decay) {
        const auto first = static_cast<std::size_t>(start * sampleRate_);
        if (first >= out_.size()) return;
        const auto length = std::min(static_cast<std::size_t>(duration * sampleRate_), out_.size() - first);
        const double attack = 0.008;
        // The fade-out takes 50 ms, or 30% of a note shorter than about 0.17 s: a note of 0.1 s
        // fades over 30 ms.
        const double release = std::min(0.05, duration * 0.3);
        std::vector<double> envelope(length);
        for (std::size_t index = 0; index < length; ++index) {
            const double time = static_cast<double>(index) / sampleRate_;
            double level = time < attack ? time / attack : std::exp(-(time - attack) * decay);
            if (time > duration - release) level *= std::max(0.0, (duration - time) / release);
            envelope[index] = amplitude * level;
        }
        for (int harmonic = 1; harmonic <= harmonics; ++harmonic) {
            const double partial = frequency * harmonic;
            // Keeps partials below half the sample rate, above which they would fold back to a
            // false pitch: the limit is 9,000 Hz at 44.1 kHz and 7,200 Hz at 16 kHz. Later
            // harmonics lie higher still, so the loop can end.
            if (partial > std::min(9000.0, 0.45 * sampleRate_)) break;
            const double weight = std::pow(brightness, harmonic - 1) / harmonic;
            // sin((n + 1)w) = 2 cos(w) sin(nw) - sin((n - 1)w), starting at phase pi/2 like a cosine.
            const double step = 2 * std::numbers::pi * partial / sampleRate_;
            const double factor = 2 * std::cos(step);
            // Starts the recurrence from cos(-w) and cos(0), so the first `next` is 2 cos(w) -
            // cos(w) = cos(w). Beginning at the peak makes no click, as the envelope begins at 0.
            double previous = std::cos(-step);
            double current = 1;
            float* target = out_.data() + first;
            for (std::size_t index = 0; index < length; ++index) {
                target[index] += static_cast<float>(weight * envelope[index] * current);
                const double next = factor * current - previous;
                previous = current;
                current = next;
            }
        }
    }

    void kick(double start, double amplitude) {
        const auto first = static_cast<std::size_t>(start * sampleRate_);
        double phase = 0;
        for (std::size_t index = 0;
             index < static_cast<std::size_t>(0.15 * sampleRate_) && first + index < out_.size(); ++index) {
            const double time = static_cast<double>(index) / sampleRate_;
            // The pitch falls from 120 Hz towards 50 Hz, so the phase is summed sample by sample;
            // the current frequency times the elapsed time would give another sweep.
            phase += 2 * std::numbers::pi * (50 + 70 * std::exp(-time * 30)) / sampleRate_;
            out_[first + index] += static_cast<float>(amplitude * std::exp(-time * 20) * std::sin(phase));
        }
    }

    // Its own noise, so that the song's notes do not depend on the sample rate.
    void hat(double start, double amplitude, std::uint32_t seed) {
        Random random(seed);
        const auto first = static_cast<std::size_t>(start * sampleRate_);
        double previous = 0;
        for (std::size_t index = 0;
             index < static_cast<std::size_t>(0.04 * sampleRate_) && first + index < out_.size(); ++index) {
            const double white = random.gaussian();
            // The difference of neighbouring noise samples weakens the low frequencies and leaves
            // a hiss.
            out_[first + index] += static_cast<float>(
                amplitude * (white - previous) * std::exp(-static_cast<double>(index) / sampleRate_ * 90));
            previous = white;
        }
    }

private:
    std::vector<float>& out_;
    int sampleRate_;
};

} // namespace

std::vector<float> generateSong(std::uint32_t seed, double seconds, int sampleRate) {
    Random random(seed);
    std::vector<float> out(static_cast<std::size_t>(seconds * sampleRate));
    Synthesizer synth(out, sampleRate);

    // Semitones above the key note for the seven degrees of the major, natural minor, Dorian and
    // Phrygian modes.
    static constexpr std::array<std::array<int, 7>, 4> modes = {
        {{0, 2, 4, 5, 7, 9, 11}, {0, 2, 3, 5, 7, 8, 10}, {0, 2, 3, 5, 7, 9, 10}, {0, 1, 3, 5, 7, 8, 10}}};
    const double beat = 60 / random.uniform(70, 150);
    const int key = random.below(12);
    const auto& scale = modes[static_cast<std::size_t>(random.below(4))];
    auto frequency = [&](int degree, int octave) {
        // Degrees may be negative or pass 6, and the octave moves with them. Degree -4 gives step
        // 3 and (-4 - 3) / 7 = -1, an octave down; in octave 4 with key 0 and the major mode, the
        // note is 12 * 3 + 5 = 41, about 87 Hz.
        const int step = ((degree % 7) + 7) % 7;
        const int note = 12 * (octave + (degree - step) / 7) + key + scale[static_cast<std::size_t>(step)];
        return 440 * std::pow(2, (note - 69) / 12.0);
    };

    std::vector<int> progression(static_cast<std::size_t>(2 + random.below(5)));
    for (auto& chord : progression)
        chord = random.below(7);
    const double chordBeats = (random.below(3) + 1) * 2;
    const bool arpeggiated = random.below(2) == 1;
    const int padOctave = 3 + random.below(2);
    const int padHarmonics = 2 + random.below(5);
    const double padBrightness = random.uniform(0.3, 0.7);
    const double padAmplitude = random.uniform(0.06, 0.14);
    const double bassStep = std::array{1.0, 2.0, 1.5}[static_cast<std::size_t>(random.below(3))] * beat;
    const int melodyHarmonics = 2 + random.below(7);
    const double melodyBrightness = random.uniform(0.3, 0.8);
    const double melodyAmplitude = random.uniform(0.22, 0.35);
    const int melodyOctave = 4 + random.below(2);
    const int kickEvery = 1 + random.below(2);
    const double hatStep = (random.below(2) == 1 ? 0.5 : 0.25) * beat;
    const double melodyDecay = random.uniform(1, 6);
    // 0.5 stands twice so that it is drawn twice as often.
    static constexpr std::array melodyBeats = {0.25, 0.5, 0.5, 1.0, 2.0};

    int degree = random.below(7);
    double time = 0;
    // The last chord may run past the end of the song; the synthesizer drops what does not fit.
    for (std::size_t index = 0; time < seconds; ++index) {
        const int chord = progression[index % progression.size()];
        const double length = chordBeats * beat;
        // The small margin keeps rounding in the summed times from adding a sound at the very
        // start of the next chord.
        const double end = time + length - 1e-9;
        if (arpeggiated) {
            // Steps through the chord's degrees 0, 2 and 4 above its root, the same three that the
            // held chord sounds together.
            int step = 0;
            for (double at = time; at < end; at += beat / 2, ++step)
                synth.note(at, beat / 2 * 0.95, frequency(chord + 2 * (step % 3), padOctave),
                           padAmplitude * 1.5, padHarmonics, padBrightness, 4);
        } else {
            for (int voice = 0; voice < 3; ++voice)
                synth.note(time, length * 0.97, frequency(chord + 2 * voice, padOctave), padAmplitude,
                           padHarmonics, padBrightness, 0.8);
        }
        for (double at = time; at < end; at += bassStep)
            synth.note(at, beat * 0.9, frequency(chord, 2), 0.25, 3, 0.6, 3);
        for (double at = time; at < end;) {
            const double duration = beat * melodyBeats[static_cast<std::size_t>(random.below(5))];
            // Moves by up to 4 degrees either way, doubled one time in six. `degree` carries over
            // from chord to chord, so the melody runs on.
            int jump = random.below(9) - 4;
            if (random.below(6) == 0) jump *= 2;
            degree = std::clamp(degree + jump, -4, 11);
            // About 12% of the notes are rests. They take their draws and their time all the same.
            if (random.uniform() > 0.12)
                synth.note(at, duration * 0.92, frequency(degree, melodyOctave), melodyAmplitude,
                           melodyHarmonics, melodyBrightness, melodyDecay);
            at += duration;
        }
        int beatIndex = 0;
        for (double at = time; at < end; at += beat, ++beatIndex)
            if (beatIndex % kickEvery == 0) synth.kick(at, 0.5);
        // Each hat takes one draw here, as its seed, however many samples it lasts.
        for (double at = time; at < end; at += hatStep)
            synth.hat(at, 0.06, static_cast<std::uint32_t>(random.below(1 << 30)));
        time += length;
    }

    float peak = 0;
    for (const float sample : out)
        peak = std::max(peak, std::abs(sample));
    // An all-zero or empty buffer has no peak to divide by.
    if (peak > 0)
        for (float& sample : out)
            sample *= 0.8F / peak;
    return out;
}

void addWhiteNoise(std::vector<float>& samples, double snrDecibels, std::uint32_t seed) {
    if (samples.empty()) return;
    double power = 0;
    for (const float sample : samples)
        power += static_cast<double>(sample) * sample;
    power /= static_cast<double>(samples.size());
    // Noise power is the mean square over 10^(dB / 10): a tenth of it at 10 dB, about four times
    // it at -6 dB. The result is not scaled back, so samples may pass 1.
    const double deviation = std::sqrt(power / std::pow(10, snrDecibels / 10));
    Random random(seed);
    for (float& sample : samples)
        sample += static_cast<float>(deviation * random.gaussian());
}

std::vector<float> withRoomReverb(std::span<const float> samples, int sampleRate) {
    const double scale = sampleRate / 44100.0;
    std::vector<float> wet(samples.size(), 0);
    // Four combs run side by side on the dry sound, each a quarter of the wet one. Delays are in
    // samples at 44.1 kHz and scaled to the rate: 1557 becomes 564 at 16 kHz. Each line must hold
    // at least one sample, as the cursor wraps by its length.
    for (const int delay : {1557, 1617, 1491, 1422}) {
        std::vector<float> line(static_cast<std::size_t>(delay * scale), 0);
        std::size_t cursor = 0;
        for (std::size_t index = 0; index < samples.size(); ++index) {
            const float delayed = line[cursor];
            // The cell just read is `delay` samples old, and goes back in at 0.8 of its level, so
            // echoes die away pass by pass.
            line[cursor] = samples[index] + 0.8F * delayed;
            cursor = (cursor + 1) % line.size();
            wet[index] += delayed * 0.25F;
        }
    }
    // These run one after the other, in place, the second on the output of the first.
    for (const int delay : {225, 556}) {
        std::vector<float> line(static_cast<std::size_t>(delay * scale), 0);
        std::size_t cursor = 0;
        for (float& sample : wet) {
            const float delayed = line[cursor];
            const float input = sample;
            line[cursor] = input + delayed * 0.5F;
            cursor = (cursor + 1) % line.size();
            sample = delayed - input * 0.5F;
        }
    }
    // The output is as long as the input, so the echoes that would follow its end are cut off.
    std::vector<float> out(samples.size());
    for (std::size_t index = 0; index < samples.size(); ++index)
        out[index] = 0.7F * samples[index] + 0.5F * wet[index];
    return out;
}

std::vector<std::int16_t> toInt16(std::span<const float> samples) {
    // The rate given here is the same whatever rate the samples have; 16 kHz audio comes through
    // here too.
    return downmixToMonoInt16(
        PcmBufferView{AudioFormat{44100, 1, SampleFormat::float32}, std::as_bytes(samples)});
}

std::vector<float> excerpt(std::span<const float> samples, double startSeconds, double seconds,
                           int sampleRate) {
    // A start past the end gives an empty excerpt, and a length past it a shorter one: 12 s from
    // 35 s of a 40 s song are 5 s. The start must not be negative, as it is converted to an
    // unsigned count.
    const auto first = std::min(samples.size(), static_cast<std::size_t>(startSeconds * sampleRate));
    const auto count = std::min(samples.size() - first, static_cast<std::size_t>(seconds * sampleRate));
    return {samples.begin() + static_cast<std::ptrdiff_t>(first),
            samples.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

CatalogEntry generatedEntry(std::uint32_t seed, std::span<const float> audio, int sampleRate) {
    const auto number = std::to_string(seed);
    CatalogItem item{"generated-" + number, "Song " + number, "Generator", {}};
    item.details.genres = {"Test"};
    item.details.duration = static_cast<double>(audio.size()) / sampleRate;
    ReferenceFingerprinter fingerprinter(sampleRate);
    fingerprinter.feed(toInt16(audio));
    // finish() runs in its own statement, before the landmarks are taken from the same
    // fingerprinter.
    auto fingerprint = fingerprinter.finish();
    return {std::move(item), std::move(fingerprint), fingerprinter.takeLandmarks()};
}

} // namespace platform
