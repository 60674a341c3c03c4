#pragma once

#include "platform/foundation/Date.h"

namespace orvell {

// "Now" from the date dependency, cut to the milliseconds that the database keeps, so that a
// record written with it equals the record read back.
platform::Date storedNow();

} // namespace orvell
