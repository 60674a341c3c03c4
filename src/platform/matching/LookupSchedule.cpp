/*
 * Each kind's count of lookups taken is also the number of its next one, so both the due check and
 * the taking compare the audio time with timeOf that count.
 */
#include "platform/matching/LookupSchedule.h"

namespace platform {

LookupSchedule::LookupSchedule(double firstSeconds, double periodSeconds)
    : firstSeconds_(firstSeconds), periodSeconds_(periodSeconds) {}

double LookupSchedule::timeOf(Kind kind, std::size_t number) const {
    const double phase = kind == Kind::landmarks ? 0 : 0.5;
    return firstSeconds_ + (static_cast<double>(number) + phase) * periodSeconds_;
}

bool LookupSchedule::isDue(Kind kind, double seconds) const {
    return seconds >= timeOf(kind, kind == Kind::landmarks ? landmarkLookups_ : fingerprintLookups_);
}

void LookupSchedule::take(Kind kind, double seconds) {
    auto& taken = kind == Kind::landmarks ? landmarkLookups_ : fingerprintLookups_;
    // With the default times, 5.2 s passes landmark lookups 0 to 2 and stops at 6.5 s.
    while (seconds >= timeOf(kind, taken))
        ++taken;
}

} // namespace platform
