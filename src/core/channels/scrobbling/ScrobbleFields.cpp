/*
 * Derives the values sent with a listen: album title, timestamps, lengths and client name. Both
 * length conversions go through one helper, which checks the range before it casts.
 */
#include "core/channels/scrobbling/ScrobbleFields.h"

#include "plintha/appdetails/AppDetails.h"

#include <chrono>
#include <cmath>

namespace orvell {

namespace {
std::optional<std::int64_t> truncated(double value) {
    // 2^63 is the first double past the range; every double below it truncates into range.
    constexpr double limit = 9223372036854775808.0;
    // NaN would pass both comparisons below, and casting it to an integer is undefined.
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // The lower bound is allowed because -2^63 itself fits.
    if (whole >= limit || whole < -limit) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}
} // namespace

std::optional<std::string> scrobbleAlbumTitle(const TrackWithContext& listen) {
    return albumTitle(listen.track, listen.enrichments);
}

std::int64_t unixSeconds(platform::Date date) {
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

std::optional<std::int64_t> wholeMilliseconds(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    // Multiplying before the cut keeps the fraction: 215.5 s gives 215500 ms, not 215000.
    return truncated(*seconds * 1000);
}

std::optional<std::int64_t> wholeSeconds(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    return truncated(*seconds);
}

std::string submissionClientName() {
    return plintha::AppDetails::name() + " for Linux";
}

} // namespace orvell
