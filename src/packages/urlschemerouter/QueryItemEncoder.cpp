/*
 * Formats doubles and dates as item text. A date becomes seconds since the reference date,
 * fractions included, and then takes the double path.
 */
#include "packages/urlschemerouter/QueryItemEncoder.h"

#include "packages/urlschemerouter/DecodingStrategies.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace urlschemerouter {

std::string QueryItemEncoder::text(double value) {
    if (!std::isfinite(value)) throw std::domain_error("A number without a decimal value cannot be written");
    // "{}" gives the shortest decimal that reads back as the same double.
    return fmt::format("{}", value);
}

std::string QueryItemEncoder::text(platform::Date date) {
    const std::chrono::duration<double> sinceReference = date.time_since_epoch() - referenceDateSince1970;
    return text(sinceReference.count());
}

} // namespace urlschemerouter
