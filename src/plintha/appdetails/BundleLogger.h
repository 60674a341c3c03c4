#pragma once

#include "platform/log/Logger.h"

#include <string>

namespace plintha {

// A system-log writer under the program's bundle identifier (empty without one) as subsystem.
platform::Logger bundleLogger(std::string category);

} // namespace plintha
