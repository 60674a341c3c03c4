#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// A room described by the two figures acousticians measure: the reverberation time (RT60, the time
// the reverberation takes to fall by 60 dB) and the direct-to-reverberant ratio (DRR, the energy of
// the direct sound over that of all reflections). Its impulse response is the direct sound
// followed by an exponentially decaying velvet noise (sparse random ±1 impulses), the usual
// statistical model of a diffuse late reverberation; `seed` draws one room of many with the same
// figures.
struct MeasuredRoom {
    double reverbSeconds = 0.5;
    double directToReverberantDecibels = 0;
    std::uint32_t seed = 1;

    std::vector<float> impulseResponse(int sampleRate) const;
    // `samples` as heard in the room; the reverberation beyond the last sample is cut off.
    std::vector<float> apply(std::span<const float> samples, int sampleRate) const;
};

} // namespace platform
