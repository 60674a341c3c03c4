#pragma once

#include "platform/foundation/Date.h"

namespace plintha {

// Now (from the date generator dependency) minus `days` times 86,400 seconds; a negative count
// lies in the future. Calendar days of another length (daylight-saving changes) are not minded.
platform::Date daysAgo(int days);

} // namespace plintha
