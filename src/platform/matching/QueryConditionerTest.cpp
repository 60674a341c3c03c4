/*
 * Runs made-up audio (sine tones, generated songs, added white noise, silence) through a
 * conditioner, taking what process() gives and then what finish() still holds. Joined, the two are
 * as long as the input, so output and input can be compared sample by sample. Subtracting nothing,
 * cutting the input into chunks and silence are held to equal or nearly equal samples. The two
 * tone tests measure levels instead, and only from two seconds on, when the noise estimate has its
 * full span behind it.
 */
#include "platform/matching/QueryConditioner.h"

#include "platform/matching/testing/GeneratedSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

namespace platform {
namespace {

constexpr int rate = 44100;

// `amplitude` is a share of full scale, and a part of a sample at the end is cut off: four seconds
// at 11,025 Hz give 44,100 samples.
std::vector<float> tone(double frequency, double seconds, double amplitude, int sampleRate = rate) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * sampleRate));
    for (std::size_t index = 0; index < samples.size(); ++index)
        samples[index] = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(index) / sampleRate));
    return samples;
}

std::vector<std::int16_t> conditioned(std::span<const std::int16_t> samples,
                                      QueryConditioner::Options options, int sampleRate = rate) {
    QueryConditioner conditioner(sampleRate, options);
    auto out = conditioner.process(samples);
    // Without this the output would lack the samples held back, up to a frame of them.
    const auto rest = conditioner.finish();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Root-mean-square level of `samples` between two times.
double level(std::span<const std::int16_t> samples, double fromSeconds, double toSeconds) {
    // The times become indices at `rate`, so audio at another rate must not be measured here. The
    // range must begin before the end of `samples`, as its length divides the sum.
    const auto first = static_cast<std::size_t>(fromSeconds * rate);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(toSeconds * rate));
    double sum = 0;
    for (std::size_t index = first; index < last; ++index)
        sum += static_cast<double>(samples[index]) * samples[index];
    return std::sqrt(sum / static_cast<double>(last - first));
}

// For ratios of amplitudes: 0.5 gives about -6 dB. Ratios of energies take a factor of 10 instead.
double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

TEST(QueryConditionerTest, GivesBackTheAudioUnchangedWhenItSubtractsNothing) {
    const auto song = toInt16(generateSong(3, 2, rate));
    QueryConditioner::Options nothing;
    nothing.noiseWeight = 0;

    const auto out = conditioned(song, nothing);

    ASSERT_EQ(out.size(), song.size());
    // Going to frequency bins and back is done in floating point, so a sample may round to the
    // value next to it.
    for (std::size_t index = 0; index < song.size(); ++index)
        ASSERT_LE(std::abs(out[index] - song[index]), 1) << "at sample " << index;
}

TEST(QueryConditionerTest, StreamingInChunksGivesWhatOneBlockGives) {
    auto song = withRoomReverb(generateSong(5, 3, rate), rate);
    addWhiteNoise(song, 0, 4);
    const auto heard = toInt16(song);
    const auto whole = conditioned(heard, {});

    QueryConditioner conditioner(rate);
    std::vector<std::int16_t> streamed;
    std::mt19937 random(9);
    // Chunks run from empty ones, which leave `start` where it is, to ones longer than a frame,
    // which is 2,048 samples at this rate.
    std::uniform_int_distribution<std::size_t> chunk(0, 3000);
    for (std::size_t start = 0; start < heard.size();) {
        const auto size = std::min(chunk(random), heard.size() - start);
        const auto out = conditioner.process(std::span(heard).subspan(start, size));
        streamed.insert(streamed.end(), out.begin(), out.end());
        start += size;
        // The difference is unsigned: output running ahead of the input would wrap to a huge
        // number and fail here too.
        EXPECT_LE(start - streamed.size(), QueryConditioner::frameSize(rate)) << "held back over a frame";
    }
    const auto rest = conditioner.finish();
    streamed.insert(streamed.end(), rest.begin(), rest.end());

    EXPECT_EQ(streamed, whole);
}

TEST(QueryConditionerTest, KeepsANoteHeldLongerThanTheNoiseIsTracked) {
    // A held note is steady like noise; taken for noise it would be cut by 20 dB.
    const auto held = toInt16(tone(220, 5, 0.3));

    const auto out = conditioned(held, {});

    // A loss of 1 dB leaves about 0.89 of the amplitude, while the gain floor of 0.1 would show as
    // -20 dB.
    EXPECT_GT(decibels(level(out, 2, 5) / level(held, 2, 5)), -1);
}

TEST(QueryConditionerTest, SilenceStaysSilent) {
    const std::vector<std::int16_t> silence(rate, 0);

    EXPECT_EQ(conditioned(silence, {}), silence);
}

TEST(QueryConditionerTest, KeepsASteadyToneAndLowersTheNoiseAroundIt) {
    // At the fingerprinter's own rate, all of the noise lies in the band it hears.
    constexpr int fingerprinterRate = 11'025;
    const auto clean = tone(660, 4, 0.2, fingerprinterRate);
    auto noisy = clean;
    addWhiteNoise(noisy, 0, 3);
    const auto heard = toInt16(noisy);

    const auto out = conditioned(heard, {}, fingerprinterRate);

    // Over the last two seconds, once the noise is known: the part of the output that follows the
    // tone, and what is left.
    const auto first = static_cast<std::size_t>(2 * fingerprinterRate);
    // The sum of output times tone, divided by the tone's energy, is the gain at which the tone
    // fits the output best. A tone that is merely quieter therefore does not count as noise left
    // over.
    double toneProjection = 0;
    double toneEnergy = 0;
    for (std::size_t index = first; index < clean.size(); ++index) {
        toneProjection += out[index] * (clean[index] * 32767.0);
        toneEnergy += (clean[index] * 32767.0) * (clean[index] * 32767.0);
    }
    const double toneGain = toneProjection / toneEnergy;
    double residual = 0;
    double noise = 0;
    for (std::size_t index = first; index < clean.size(); ++index) {
        const double kept = out[index] - toneGain * clean[index] * 32767.0;
        residual += kept * kept;
        const double added = heard[index] - clean[index] * 32767.0;
        noise += added * added;
    }
    EXPECT_GT(decibels(toneGain), -3) << "the tone";
    // These are sums of squares, hence 10 and not 20: below -4 dB, less than 0.4 of the noise's
    // energy is left.
    EXPECT_LT(10 * std::log10(residual / noise), -4) << "the noise";
}

} // namespace
} // namespace platform
