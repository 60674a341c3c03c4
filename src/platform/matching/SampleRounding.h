#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

// A filtered sample back in 16 bits: rounded half away from zero, as std::lround rounds, and clamped.
// The half is added in a double, which holds the float and the half exactly, so that no value just
// under a half rounds up.
inline std::int16_t roundedSample(float value) {
    const double clamped = std::clamp(static_cast<double>(value), -32'768.0, 32'767.0);
    return static_cast<std::int16_t>(clamped + std::copysign(0.5, clamped));
}

} // namespace platform
