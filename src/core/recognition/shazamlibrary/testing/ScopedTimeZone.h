#pragma once

#include "core/recognition/shazamlibrary/testing/ScopedEnvironmentVariable.h"

#include <ctime>
#include <optional>

namespace orvell::testing {

// Sets the process's local time zone (a TZ value such as "CET-1") for a test and restores it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        variable_.emplace("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone() {
        variable_.reset();
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnvironmentVariable> variable_;
};

} // namespace orvell::testing
