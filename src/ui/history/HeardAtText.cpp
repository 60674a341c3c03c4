/*
 * Chooses a date format for a listen by how many calendar days it lies before the reference day,
 * and leaves the wording to the locale.
 */
#include "ui/history/HeardAtText.h"

#include "platform/l10n/DateFormatting.h"
#include "platform/l10n/Localized.h"

#include <QDateTime>

#include <chrono>

namespace orvell {

namespace {

QDateTime inZone(platform::Date date, const QTimeZone& zone) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(milliseconds, zone);
}

} // namespace

QString heardAtText(platform::Date heardAt, platform::Date reference, const std::string& locale,
                    const QTimeZone& zone, bool forAccessibility) {
    const auto format = [&](std::string_view skeleton) {
        return QString::fromStdString(
            platform::formatDateSkeleton(heardAt, skeleton, locale, zone.id().toStdString()));
    };
    // Counts calendar days, not spans of 24 hours: 23:30 yesterday against 12:00 today is 1,
    // though only 12.5 hours apart.
    const auto days = inZone(heardAt, zone).date().daysTo(inZone(reference, zone).date());
    if (days == 0) {
        return QString::fromStdString(platform::localized("history.table.heardAt.today %@", "Today {}",
                                                          "History table: a listen heard on the current day; "
                                                          "the argument is its time.",
                                                          format("jmm").toStdString()));
    }
    // Stops at six because a listen seven days back falls on the reference's own weekday. Negative
    // counts, for later days, also take the full date.
    if (days >= 1 && days <= 6) return format(forAccessibility ? "EEEEjmm" : "EEEjmm");
    return format(forAccessibility ? "dMMMMyjmm" : "dMMMyjmm");
}

} // namespace orvell
