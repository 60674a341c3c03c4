#include "ui/history/HeardAtText.h"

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

QString shortTimeText(const QTime& time, const QLocale& locale) {
    // Some locales' short form holds seconds.
    auto format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss"));
    return locale.toString(time, format);
}

QString heardAtText(platform::Date heardAt, platform::Date reference, const QLocale& locale,
                    const QTimeZone& zone, bool forAccessibility) {
    const auto heard = inZone(heardAt, zone);
    const auto time = shortTimeText(heard.time(), locale);
    const auto days = heard.date().daysTo(inZone(reference, zone).date());
    if (days == 0) {
        return QString::fromStdString(platform::localized("history.table.heardAt.today %@", "Today {}",
                                                          "History table: a listen heard on the current day; "
                                                          "the argument is its time.",
                                                          time.toStdString()));
    }
    const auto weekday = forAccessibility ? QStringLiteral("dddd") : QStringLiteral("ddd");
    if (days >= 1 && days <= 6) return locale.toString(heard.date(), weekday) + " " + time;
    const auto date =
        locale.toString(heard.date(), forAccessibility ? QLocale::LongFormat : QLocale::ShortFormat);
    return date + " " + time;
}

} // namespace orvell
