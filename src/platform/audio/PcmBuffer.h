#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

enum class SampleFormat { int16, float32 };

// How captured frames are laid out: interleaved channels, native byte order.
struct AudioFormat {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    SampleFormat sampleFormat = SampleFormat::float32;

    bool isUsable() const { return sampleRate > 0 && channelCount > 0; }
    std::size_t bytesPerFrame() const;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// Where a buffer's first frame lies on its capture's clock, counted in frames.
struct AudioTime {
    std::int64_t sampleTime = 0;
    double sampleRate = 0;
};

// Interleaved frames in `format`, borrowed for the duration of the call that hands them out.
struct PcmBufferView {
    AudioFormat format;
    std::span<const std::byte> bytes;

    std::size_t frameCount() const;
};

// The average of the channels as 16-bit samples, which is what fingerprinting reads. Float samples
// outside -1…1 are clipped.
std::vector<std::int16_t> downmixToMonoInt16(const PcmBufferView& buffer);

} // namespace platform
