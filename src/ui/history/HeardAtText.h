#pragma once

#include "platform/foundation/Date.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace orvell {

// When a listen was heard, as the History table shows it against `reference` ("now"): "Today"
// and the time for the reference day, the weekday and time for the six days before it, else the
// date and time. Days follow `zone`. The accessible form writes weekday and month in full.
// Hours and minutes as the locale writes them.
QString shortTimeText(const QTime& time, const QLocale& locale);

QString heardAtText(platform::Date heardAt, platform::Date reference, const QLocale& locale,
                    const QTimeZone& zone, bool forAccessibility);

} // namespace orvell
