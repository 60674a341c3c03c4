/*
 * Turns interleaved PCM bytes into frame counts and 16-bit mono samples. The frame size from the
 * format decides how many whole frames a view holds, and the downmix averages the channels of each
 * one.
 */
#include "platform/audio/PcmBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

template <typename Sample>
Sample sampleAt(std::span<const std::byte> bytes, std::size_t index) {
    // Copied rather than cast, because the bytes need not be aligned for Sample.
    Sample sample;
    std::memcpy(&sample, bytes.data() + index * sizeof(Sample), sizeof(Sample));
    return sample;
}

std::int16_t toInt16(double value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

} // namespace

std::size_t AudioFormat::bytesPerFrame() const {
    const std::size_t sampleSize = sampleFormat == SampleFormat::int16 ? sizeof(std::int16_t) : sizeof(float);
    return sampleSize * channelCount;
}

std::size_t PcmBufferView::frameCount() const {
    const auto frameSize = format.bytesPerFrame();
    // The division drops a trailing partial frame: 10 bytes of 16-bit stereo make 2 frames. Zero
    // channels give 0 frames, which also keeps the downmix from dividing by zero.
    return frameSize == 0 ? 0 : bytes.size() / frameSize;
}

std::vector<std::int16_t> downmixToMonoInt16(const PcmBufferView& buffer) {
    const auto frames = buffer.frameCount();
    const auto channels = buffer.format.channelCount;
    std::vector<std::int16_t> mono(frames);
    const bool isInt16 = buffer.format.sampleFormat == SampleFormat::int16;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            const auto index = frame * channels + channel;
            sum += isInt16 ? sampleAt<std::int16_t>(buffer.bytes, index)
                           : static_cast<double>(sampleAt<float>(buffer.bytes, index));
        }
        // An average of 16-bit samples always fits, so only floats are clamped and scaled. Halves
        // round away from zero.
        mono[frame] =
            isInt16 ? static_cast<std::int16_t>(std::lround(sum / channels)) : toInt16(sum / channels);
    }
    return mono;
}

} // namespace platform
