#pragma once

#include <chrono>

namespace platform {

// A point in calendar time, as dates are stored, shown and sent to services.
using Date = std::chrono::system_clock::time_point;

} // namespace platform
