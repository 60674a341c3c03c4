/*
 * Checks that a day written as YYYY-MM-DD reads as an instant and is written back, and that the
 * localized date text follows the user's locale. These results hang on the current time zone, a
 * process-wide ICU default, so each test sets its zone before converting anything. The fixture
 * saves the ICU zone and locale before a test and restores them afterwards, while the user's
 * locale is a separate override held in the fixture.
 */
#include "plintha/dates/DateExtensions.h"

#include "platform/l10n/Localization.h"
#include "platform/l10n/testing/ScopedLocalization.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>
#include <optional>

namespace plintha {
namespace {

using namespace std::chrono;

// Fixes the current time zone and locales for a test and puts the previous ones back.
class DateExtensionsTest : public testing::Test {
protected:
    void SetUp() override {
        // createDefault returns a copy that the caller owns, so the saved zone outlives later
        // changes of the default.
        previousZone_.reset(icu::TimeZone::createDefault());
        previousLocale_ = icu::Locale::getDefault();
    }

    void TearDown() override {
        icu::TimeZone::setDefault(*previousZone_);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previousLocale_, status);
        localization_.reset();
    }

    static void useZone(const char16_t* zone) {
        // adoptDefault takes ownership of the new zone, so nothing is deleted here.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(zone)));
    }

    static void useICULocale(const char* locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        ASSERT_TRUE(U_SUCCESS(status));
    }

    void useUserLocale(const char* locale) {
        auto localization = std::make_shared<platform::Localization>(locale);
        // A second call within one test swaps the localization inside the existing scope, which
        // leaves TearDown a single scope to end.
        if (localization_) {
            localization_->use(std::move(localization));
        } else {
            localization_.emplace(std::move(localization));
        }
    }

private:
    std::unique_ptr<icu::TimeZone> previousZone_;
    icu::Locale previousLocale_;
    std::optional<platform::ScopedLocalization> localization_;
};

TEST_F(DateExtensionsTest, ADayIsItsStartInTheCurrentTimeZone) {
    useZone(u"Europe/Berlin");
    // Berlin is at UTC+1 in winter and UTC+2 in summer, so local midnight falls at 23:00 or 22:00
    // UTC on the day before.
    EXPECT_EQ(fromISO8601String("2024-03-01"), sys_days(2024y / February / 29) + 23h);
    EXPECT_EQ(fromISO8601String("2024-07-01"), sys_days(2024y / June / 30) + 22h);

    useZone(u"America/New_York");
    EXPECT_EQ(fromISO8601String("2024-03-01"), sys_days(2024y / March / 1) + 5h);
}

TEST_F(DateExtensionsTest, ADayWithoutMidnightStartsWithItsFirstHour) {
    // Clocks in São Paulo went from 00:00 straight to 01:00 (UTC-2) on this day.
    useZone(u"America/Sao_Paulo");
    // 01:00 at UTC-2 is 03:00 UTC.
    EXPECT_EQ(fromISO8601String("2018-11-04"), sys_days(2018y / November / 4) + 3h);
}

TEST_F(DateExtensionsTest, OnlyTheDayFormReads) {
    useZone(u"UTC");
    // The whole text has to match, so a time, a space or a no-break space around the day is
    // refused. February 30 and month 13 are refused too, not rolled over into the next month or
    // year.
    for (const auto* text : {"", "2024-03-01T00:00:00", "2024-03-01 ", " 2024-03-01", "\u00A02024-03-01",
                             "01.03.2024", "2024-02-30", "2024-13-01", "2024/03/01"}) {
        EXPECT_EQ(fromISO8601String(text), std::nullopt) << text;
    }
}

TEST_F(DateExtensionsTest, WritesTheDayInTheCurrentTimeZone) {
    // 23:30 UTC is already 08:30 on March 2 in Tokyo, at UTC+9.
    const platform::Date lateEvening = sys_days(2024y / March / 1) + 23h + 30min;

    useZone(u"UTC");
    EXPECT_EQ(iso8601Date(lateEvening), "2024-03-01");
    useZone(u"Asia/Tokyo");
    EXPECT_EQ(iso8601Date(lateEvening), "2024-03-02");
}

TEST_F(DateExtensionsTest, DayFormStaysGregorianWithAsciiDigitsInEveryLocale) {
    useZone(u"UTC");
    // Under this locale 2024 would be the Buddhist year 2567 in Thai digits. Both locale settings
    // are changed, so the day form must follow neither.
    useICULocale("th_TH@calendar=buddhist;numbers=thai");
    useUserLocale("th_TH@calendar=buddhist;numbers=thai");
    const platform::Date date = sys_days(2024y / March / 1) + 12h;

    EXPECT_EQ(iso8601Date(date), "2024-03-01");
    EXPECT_EQ(fromISO8601String("2024-03-01"), sys_days(2024y / March / 1));
}

TEST_F(DateExtensionsTest, LocaleDateFollowsTheCurrentLocale) {
    useZone(u"UTC");
    const platform::Date date = sys_days(2024y / March / 1) + 12h;

    useUserLocale("en_US");
    EXPECT_EQ(localeDate(date), "Mar 1, 2024");
    useUserLocale("de_DE");
    EXPECT_EQ(localeDate(date), "01.03.2024");
}

} // namespace
} // namespace plintha
