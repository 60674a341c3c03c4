/*
 * Checks the upsampler's output against tones computed directly at the higher rate, its
 * independence from how the input is cut up, and its clipping. The comparisons shift the expected
 * signal by the filter's delay and skip the first outputs, where the filter still reads the zeros
 * its history starts with.
 */
#include "platform/matching/StreamUpsampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform {
namespace {

// Each tone starts at phase zero, so sample i at 16 kHz equals sample 3i at 48 kHz, which lets the
// tests compare the two rates directly.
std::vector<std::int16_t> tone(double frequency, double rate, std::size_t count, double amplitude = 10'000) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t index = 0; index < count; ++index)
        samples[index] = static_cast<std::int16_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(index) / rate)));
    return samples;
}

// Needs at least one sample, as the sum is divided by the count.
double rootMeanSquare(std::span<const std::int16_t> samples) {
    double sum = 0;
    for (const auto sample : samples)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(StreamUpsamplerTest, GivesAToneAtThreeTimesTheRateUnchangedButForItsDelay) {
    for (const double frequency : {220.0, 1'000.0, 4'000.0}) {
        StreamUpsampler upsampler;
        const auto out = upsampler.process(tone(frequency, 16'000, 1'600));
        ASSERT_EQ(out.size(), 4'800U);
        const auto expected = tone(frequency, 48'000, 4'800 + StreamUpsampler::delay);
        double error = 0;
        // The filter is 95 outputs long and delays by 47, so from index 94 on it reads real input
        // only; index 200 is compared with expected sample 153.
        for (std::size_t index = 200; index < out.size(); ++index) {
            const double difference = out[index] - expected[index - StreamUpsampler::delay];
            error += difference * difference;
        }
        // 4,600 is the number of outputs compared, 4,800 less the 200 skipped; the error may reach
        // 1 % of the amplitude.
        EXPECT_LT(std::sqrt(error / 4'600), 100) << frequency << " Hz, of an amplitude of 10,000";
    }
}

TEST(StreamUpsamplerTest, LeavesNoImageOfTheInputAboveItsNyquistFrequency) {
    // The zeros between samples mirror a 3-kHz tone at 13 and 19 kHz; the filter removes them, so the
    // output holds the tone alone.
    StreamUpsampler upsampler;
    const auto out = upsampler.process(tone(3'000, 16'000, 3'200));
    const auto expected = tone(3'000, 48'000, out.size() + StreamUpsampler::delay);
    std::vector<std::int16_t> residue;
    for (std::size_t index = 300; index < out.size(); ++index)
        residue.push_back(static_cast<std::int16_t>(out[index] - expected[index - StreamUpsampler::delay]));
    // One hundredth of the output's level puts whatever is not the tone at least 40 dB below it.
    EXPECT_LT(rootMeanSquare(residue), 0.01 * rootMeanSquare(std::span(out).subspan(300)));
}

TEST(StreamUpsamplerTest, StreamingInPiecesGivesWhatOneBlockGives) {
    const auto input = tone(440, 16'000, 1'000);
    StreamUpsampler whole;
    const auto expected = whole.process(input);
    // Pieces shorter than the filter keep audio of earlier pieces in its history; none at all leaves
    // it as it was.
    for (const std::size_t pieceSize : {1, 7, 30, 31, 32, 77, 1'000}) {
        StreamUpsampler streamed;
        std::vector<std::int16_t> out;
        for (std::size_t first = 0; first < input.size(); first += pieceSize) {
            EXPECT_TRUE(streamed.process({}).empty());
            const auto piece = streamed.process(
                std::span(input).subspan(first, std::min(pieceSize, input.size() - first)));
            out.insert(out.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(out, expected) << "pieces of " << pieceSize;
    }
}

TEST(StreamUpsamplerTest, LoudAudioIsClippedNotWrapped) {
    StreamUpsampler upsampler;
    std::vector<std::int16_t> square(480);
    // Each half period lasts 40 input samples, which become 120 outputs.
    for (std::size_t index = 0; index < square.size(); ++index)
        square[index] = (index / 40) % 2 == 0 ? 32'767 : -32'768;
    const auto out = upsampler.process(square);
    // The filter overshoots at each edge; the samples must stay at the rails, not flip sign.
    for (std::size_t index = 200; index < out.size(); ++index) {
        const auto inPeriod = (index - StreamUpsampler::delay) % (40 * StreamUpsampler::factor);
        // Near an edge the filtered signal is still crossing zero, so its sign says nothing there.
        // Index 200 gives 153 % 120 = 33 and is checked, against input sample 51, in a negative
        // half.
        if (inPeriod < 10 || inPeriod > 110) continue;
        const auto source = square[(index - StreamUpsampler::delay) / StreamUpsampler::factor];
        EXPECT_EQ(out[index] > 0, source > 0) << index;
    }
}

} // namespace
} // namespace platform
