#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text form in which times are stored in the database: "yyyy-MM-dd HH:mm:ss.SSS" in UTC
// without a zone suffix. The form is fixed-width, so comparing texts orders the times.
struct StoredDate {
    // Drops everything below the millisecond (rounding toward the past).
    static std::string format(Date date);

    // Also accepts the form without milliseconds ("yyyy-MM-dd HH:mm:ss"), which SQLite's
    // CURRENT_TIMESTAMP writes. Any other text, or a field out of range, gives nullopt.
    static std::optional<Date> parse(std::string_view text);
};

} // namespace platform
