#include "platform/matching/StreamUpsampler.h"

#include "platform/matching/SampleRounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// The pass band ends at 90 % of the input's Nyquist frequency (7.2 kHz of 16 kHz capture), above all
// the matcher hears (Chromaprint and the landmarks read up to 5.5 kHz).
constexpr double passBand = 0.9;

// Outputs of one phase computed together, tap by tap: each output still sums its taps in order, so
// the result is the same as one output at a time, and the compiler turns a block into vector
// arithmetic. An output at a time, bringing 16-kHz capture up took a sixth of the matcher's time;
// a block at a time, the matcher listening at 16 kHz takes 0.78 % of a core in place of 0.96 %.
constexpr std::size_t block = 8;
constexpr std::size_t past = StreamUpsampler::tapsPerPhase - 1;

} // namespace

StreamUpsampler::StreamUpsampler() : input_(past, 0.0F) {
    const double centre = static_cast<double>(length - 1) / 2;
    // Cycles per output sample.
    const double cutoff = passBand / (2.0 * factor);
    for (std::size_t tap = 0; tap < length; ++tap) {
        const double t = static_cast<double>(tap) - centre;
        const double sinc =
            t == 0 ? 1 : std::sin(2 * std::numbers::pi * cutoff * t) / (2 * std::numbers::pi * cutoff * t);
        // Blackman window: its side lobes lie 58 dB down.
        const double phase =
            2 * std::numbers::pi * static_cast<double>(tap) / static_cast<double>(length - 1);
        const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
        // The zeros between samples take two thirds of the power; the gain of `factor` gives it back.
        phases_[tap % factor][tap / factor] = static_cast<float>(factor * 2 * cutoff * sinc * window);
    }
}

std::vector<std::int16_t> StreamUpsampler::process(std::span<const std::int16_t> samples) {
    const auto count = samples.size();
    const auto padded = (count + block - 1) / block * block;
    input_.resize(past + padded);
    std::copy(samples.begin(), samples.end(), input_.begin() + past);
    std::fill(input_.begin() + static_cast<std::ptrdiff_t>(past + count), input_.end(), 0.0F);
    std::vector<std::int16_t> out(count * factor);
    for (std::size_t phase = 0; phase < factor; ++phase) {
        const auto& taps = phases_[phase];
        for (std::size_t first = 0; first < count; first += block) {
            std::array<float, block> sums{};
            for (std::size_t tap = 0; tap < tapsPerPhase; ++tap) {
                const auto* from = input_.data() + past + first - tap;
                for (std::size_t number = 0; number < block; ++number)
                    sums[number] += from[number] * taps[tap];
            }
            for (std::size_t number = 0; number < std::min(block, count - first); ++number)
                out[(first + number) * factor + phase] = roundedSample(sums[number]);
        }
    }
    std::copy(input_.begin() + static_cast<std::ptrdiff_t>(count),
              input_.begin() + static_cast<std::ptrdiff_t>(count + past), input_.begin());
    input_.resize(past);
    return out;
}

} // namespace platform
