#include "platform/matching/StreamUpsampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// The pass band ends at 90 % of the input's Nyquist frequency (7.2 kHz of 16 kHz capture), above all
// the matcher hears (Chromaprint and the landmarks read up to 5.5 kHz).
constexpr double passBand = 0.9;

} // namespace

StreamUpsampler::StreamUpsampler() {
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
    std::vector<std::int16_t> out;
    out.reserve(samples.size() * factor);
    for (const auto sample : samples) {
        std::copy(history_.begin() + 1, history_.end(), history_.begin());
        history_.back() = static_cast<float>(sample);
        for (const auto& taps : phases_) {
            float sum = 0;
            for (std::size_t tap = 0; tap < tapsPerPhase; ++tap)
                sum += history_[tapsPerPhase - 1 - tap] * taps[tap];
            out.push_back(static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L)));
        }
    }
    return out;
}

} // namespace platform
