/*
 * Turns an update availability into the content of two views, the status banner and the update
 * centre. The banner visits the variant and builds one complete value for each alternative, with
 * failures worded by a helper. The centre starts from a bare title and adds an action as the
 * availability allows. Both functions keep no state: the texts are looked up anew on each call,
 * and the caller's values are only read.
 */
#include "core/updates/UpdateTexts.h"

#include "platform/l10n/DateFormatting.h"
#include "platform/l10n/Localized.h"

namespace orvell {

namespace {

// Merges several lambdas into one visitor by inheriting from them all; the using declaration
// brings their call operators into one overload set, from which `std::visit` picks by alternative.
template <class... Handlers>
struct Cases : Handlers... {
    using Handlers::operator()...;
};

// Clang before 17 deduces no template arguments of an aggregate from its initialisers.
template <class... Handlers>
Cases(Handlers...) -> Cases<Handlers...>;

// The general failure text stands after the switch, so every path returns a string, even for a
// value outside the named cases.
std::string failureText(UpdateCheckFailure failure) {
    switch (failure) {
    case UpdateCheckFailure::invalidFeed:
        return platform::localized("updates.failure.invalidFeed",
                                   "The update feed is missing required release information.",
                                   "Status banner: the update feed lacks release information.");
    case UpdateCheckFailure::unavailable:
        break;
    }
    return platform::localized("updates.failure.unavailable",
                               "Updates could not be checked. Try again later.",
                               "Status banner: an update check failed.");
}

} // namespace

UpdateBannerContent updateBannerContent(const UpdateAvailability& availability, const std::string& locale,
                                        const std::string& timeZone) {
    using A = UpdateAvailability;
    // The visitor has no catch-all, so a new alternative in the variant fails to compile until it
    // gets a handler here. Each handler must return the same type, which is why all of them name
    // `UpdateBannerContent` explicitly.
    return std::visit(
        Cases{
            [](const A::Checking&) {
                return UpdateBannerContent{UpdateSymbol::progress,
                                           platform::localized("updates.banner.checking",
                                                               "Checking for Updates",
                                                               "Status banner while an update check runs.")};
            },
            [&](const A::UpToDate& upToDate) {
                // The date style is none, so only the time of day appears. An empty locale is
                // replaced here, while the zone goes to the formatter as given. For example, 14:05
                // UTC reads 2:05 PM in en_US, and 15:05 in de_DE with the Berlin winter time.
                const auto time =
                    platform::formatDateTime(upToDate.lastCheckedAt, platform::DateTimeStyle::none,
                                             platform::DateTimeStyle::shortStyle,
                                             locale.empty() ? platform::currentLocale() : locale, timeZone);
                return UpdateBannerContent{
                    UpdateSymbol::checkmarkCircle,
                    platform::localized(
                        "updates.banner.upToDate", "Up to date as of {}.",
                        "Status banner after a check found nothing newer. {}: the time of the check.", time)};
            },
            [](const A::Installable& installable) {
                // This is the one handler that fills the third member, the button text; the others
                // leave it at `nullopt`. The text takes the display version, not the machine
                // version used for comparing.
                return UpdateBannerContent{
                    UpdateSymbol::none,
                    platform::localized("updates.banner.installable", "Version {} is available.",
                                        "Status banner when an update can be installed. {}: its version.",
                                        installable.release.displayVersion),
                    platform::localized("updates.action.installUpdate", "Install Update",
                                        "Status banner button that shows the available update.")};
            },
            [](const A::Failed& failed) {
                return UpdateBannerContent{UpdateSymbol::exclamationmarkTriangle,
                                           failureText(failed.failure)};
            },
            [](const A::Disabled&) {
                return UpdateBannerContent{
                    UpdateSymbol::arrowDownCircle,
                    platform::localized("updates.banner.disabled", "Updates are disabled.",
                                        "Status banner when this build checks for no updates.")};
            },
            [](const A::Unknown&) {
                return UpdateBannerContent{UpdateSymbol::questionmarkCircle,
                                           platform::localized("updates.banner.unknown",
                                                               "Update status is not available yet.",
                                                               "Status banner before the first check.")};
            },
        },
        availability.value);
}

UpdateCenterContent updateCenterContent(const UpdateAvailability& availability) {
    // The remaining members keep their defaults: no action, an empty action text and no reason.
    UpdateCenterContent content{platform::localized("updates.center.title", "Software Updates",
                                                    "Title of the software update panel.")};
    // While a check runs the panel has a title but no action, so it offers no second check.
    if (availability.isChecking()) return content;
    if (availability.isAvailable()) {
        content.action = UpdateCenterAction::showUpdate;
        content.actionText = platform::localized("updates.center.action.showUpdate", "Show Update",
                                                 "Update panel button that shows the available update.");
        return content;
    }
    // Reached for up to date, failed, disabled and unknown alike, since the two cases above have
    // returned.
    content.action = UpdateCenterAction::checkForUpdates;
    content.actionText = platform::localized("updates.center.action.checkForUpdates", "Check for Updates",
                                             "Update panel button that starts an update check.");
    // A disabled build keeps the check action and its text; the reason set here is what tells it
    // apart from the other cases.
    if (std::holds_alternative<UpdateAvailability::Disabled>(availability.value))
        content.disabledReason = platform::localized(
            "updates.center.disabledReason",
            "This build names no update feed: new versions come the way this copy was installed, "
            "for example through the system's packages.",
            "Shown under the disabled Check for Updates button of a build without update checks.");
    return content;
}

} // namespace orvell
