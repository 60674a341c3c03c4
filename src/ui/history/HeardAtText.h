#pragma once

#include "platform/foundation/Date.h"

#include <QString>
#include <QTimeZone>

#include <string>

namespace orvell {

// When a listen was heard, as the History table shows it against `reference` ("now"): "Today"
// and the time for the reference day, the weekday and time for the six days before it, else the
// day, abbreviated month, year and time. Days follow `zone`. The accessible form writes weekday
// and month in full. Fields, their order and the clock (12 or 24 hours) are the ICU `locale`'s,
// the one the tray formats its times in too.
QString heardAtText(platform::Date heardAt, platform::Date reference, const std::string& locale,
                    const QTimeZone& zone, bool forAccessibility);

} // namespace orvell
