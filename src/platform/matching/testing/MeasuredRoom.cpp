#include "platform/matching/testing/MeasuredRoom.h"

#include <cmath>
#include <random>

namespace platform {

namespace {

// Impulses per second of velvet noise; from about 2,000 on it sounds as smooth as Gaussian noise.
constexpr double impulsesPerSecond = 2'205;
// The first reflections arrive a few milliseconds after the direct sound.
constexpr double firstReflectionSeconds = 0.003;
// The tail is kept until it has fallen by 72 dB.
constexpr double tailLengthInReverbTimes = 1.2;

} // namespace

std::vector<float> MeasuredRoom::impulseResponse(int sampleRate) const {
    const auto length = static_cast<std::size_t>(
        (firstReflectionSeconds + tailLengthInReverbTimes * reverbSeconds) * sampleRate);
    std::vector<float> response(length, 0);
    response[0] = 1;
    std::mt19937 random(seed);
    const double grid = sampleRate / impulsesPerSecond;
    std::uniform_real_distribution<double> within(0, grid);
    std::bernoulli_distribution positive(0.5);
    // Amplitude falls by 60 dB (a factor of 1,000) over the reverberation time.
    const double decayPerSecond = std::log(1000.0) / reverbSeconds;
    double tailEnergy = 0;
    const auto first = static_cast<double>(firstReflectionSeconds * sampleRate);
    for (double cell = first; cell + grid < static_cast<double>(length); cell += grid) {
        const auto position = static_cast<std::size_t>(cell + within(random));
        const double gain = std::exp(-decayPerSecond * static_cast<double>(position) / sampleRate);
        response[position] = static_cast<float>(positive(random) ? gain : -gain);
        tailEnergy += gain * gain;
    }
    const double tailScale = std::sqrt(std::pow(10, -directToReverberantDecibels / 10) / tailEnergy);
    for (std::size_t index = 1; index < length; ++index)
        response[index] = static_cast<float>(response[index] * tailScale);
    return response;
}

std::vector<float> MeasuredRoom::apply(std::span<const float> samples, int sampleRate) const {
    const auto response = impulseResponse(sampleRate);
    std::vector<float> out(samples.size(), 0);
    // The response is sparse: only its impulses cost a pass over the audio.
    for (std::size_t delay = 0; delay < response.size() && delay < samples.size(); ++delay) {
        const float gain = response[delay];
        if (gain == 0) continue;
        for (std::size_t index = delay; index < samples.size(); ++index)
            out[index] += gain * samples[index - delay];
    }
    return out;
}

} // namespace platform
