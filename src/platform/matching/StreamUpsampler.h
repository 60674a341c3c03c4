#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Brings audio captured at a third of the rate the matcher is measured at (a USB microphone that
// delivers only 16 kHz) up to that rate as it arrives, so that it takes the same path as 48-kHz
// capture: the noise conditioner's frames, Chromaprint's resampling and the landmarks' decimation
// then see the audio as they see the rate they were tuned at. Zeros between the samples and a
// windowed-sinc low-pass below the input's Nyquist frequency, computed per output phase.
class StreamUpsampler {
public:
    static constexpr std::size_t factor = 3;
    static constexpr std::size_t tapsPerPhase = 32;
    // The filter's length, odd so that its centre falls on a sample; the last phase's last tap is 0.
    static constexpr std::size_t length = factor * tapsPerPhase - 1;
    // Output samples by which the output lags the input: half the filter.
    static constexpr std::size_t delay = (length - 1) / 2;

    StreamUpsampler();

    // `factor` output samples for each input sample; the audio before `samples` is remembered.
    std::vector<std::int16_t> process(std::span<const std::int16_t> samples);

private:
    // Each phase's taps, the one for the newest sample first.
    std::array<std::array<float, tapsPerPhase>, factor> phases_{};
    // The input as floats: the latest samples of the audio before, as many as a phase has taps but
    // one, then those being brought up, then zeros to a whole block of outputs.
    std::vector<float> input_;
};

} // namespace platform
