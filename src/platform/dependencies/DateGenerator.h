#pragma once

#include "platform/foundation/Date.h"

#include <functional>
#include <utility>

namespace platform {

// Where "now" comes from for every date that is stored or compared, so tests can fix it.
class DateGenerator {
public:
    explicit DateGenerator(std::function<Date()> generate) : generate_(std::move(generate)) {}

    Date now() const { return generate_(); }

    // The system's real-time clock.
    static DateGenerator live();
    // Always `date`.
    static DateGenerator constant(Date date);

private:
    std::function<Date()> generate_;
};

// Live: the system clock. Test: unimplemented; reading it reports "DateGenerator.now" and returns
// the Unix epoch, so a test that stores dates must say which.
struct DateGeneratorKey {
    using Value = DateGenerator;
    static Value liveValue();
    static Value testValue();
};

} // namespace platform
