/*
 * Checks the downmix with small hand-computed buffers, covering float clipping, rounding of halves
 * and bytes that do not fill a whole frame.
 */
#include "platform/audio/PcmBuffer.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PcmBufferTest, AveragesFloatChannelsAndClipsOutOfRangeSamples) {
    const std::vector<float> frames = {0.5F, -0.5F, 1.0F, 1.0F, 2.0F, 2.0F, -0.25F, -0.75F};
    const PcmBufferView buffer{AudioFormat{48000, 2, SampleFormat::float32},
                               std::as_bytes(std::span(frames))};

    EXPECT_EQ(buffer.frameCount(), 4U);
    // The last pair averages to -0.5, and -0.5 * 32767 = -16383.5 rounds to -16384.
    EXPECT_EQ(downmixToMonoInt16(buffer), (std::vector<std::int16_t>{0, 32767, 32767, -16384}));
}

TEST(PcmBufferTest, KeepsSixteenBitMonoAsItIsAndIgnoresAPartialFrame) {
    const std::vector<std::int16_t> samples = {-32768, -1, 0, 1, 32767};
    const PcmBufferView mono{AudioFormat{44100, 1, SampleFormat::int16}, std::as_bytes(std::span(samples))};
    EXPECT_EQ(downmixToMonoInt16(mono), samples);

    const PcmBufferView stereo{AudioFormat{44100, 2, SampleFormat::int16}, std::as_bytes(std::span(samples))};
    EXPECT_EQ(stereo.frameCount(), 2U);
    // The pairs (-32768, -1) and (0, 1) average to -16384.5 and 0.5, which round to -16385 and 1;
    // the fifth sample has no partner and is dropped.
    EXPECT_EQ(downmixToMonoInt16(stereo), (std::vector<std::int16_t>{-16385, 1}));
}

} // namespace
} // namespace platform
