/*
 * Compares the banner and centre contents with literal English texts. Locale and time zone are
 * passed explicitly to the banner, so the expected times do not depend on the settings of the
 * machine that runs the tests. Both tables use the same sample release and cover each kind of
 * availability.
 */
#include "core/updates/UpdateTexts.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

using namespace std::chrono;

// The two versions differ on purpose: a banner built from the machine version would read 310
// instead of 3.1.
const UpdateRelease release{.id = {"310|u"}, .version = "310", .displayVersion = "3.1", .isCompatible = true};

TEST(UpdateTextsTest, TheBannerStatesEachAvailability) {
    const auto checkedAt = sys_days(2026y / March / 1) + 14h + 5min;
    const std::pair<UpdateAvailability, UpdateBannerContent> cases[] = {
        {UpdateAvailability::checking(UpdateCheckOrigin::scheduled),
         {UpdateSymbol::progress, "Checking for Updates"}},
        {UpdateAvailability::checking(UpdateCheckOrigin::userInitiated),
         {UpdateSymbol::progress, "Checking for Updates"}},
        {UpdateAvailability::upToDate(checkedAt),
         {UpdateSymbol::checkmarkCircle, "Up to date as of 2:05\u00a0PM."}},
        {UpdateAvailability::installable(release),
         {UpdateSymbol::none, "Version 3.1 is available.", "Install Update"}},
        {UpdateAvailability::failed(UpdateCheckFailure::unavailable),
         {UpdateSymbol::exclamationmarkTriangle, "Updates could not be checked. Try again later."}},
        {UpdateAvailability::failed(UpdateCheckFailure::invalidFeed),
         {UpdateSymbol::exclamationmarkTriangle, "The update feed is missing required release information."}},
        {UpdateAvailability::disabled(), {UpdateSymbol::arrowDownCircle, "Updates are disabled."}},
        {UpdateAvailability::unknown(),
         {UpdateSymbol::questionmarkCircle, "Update status is not available yet."}},
    };
    // The whole content is compared, symbol and button included; the expected text names the
    // failing case.
    for (const auto& [availability, expected] : cases)
        EXPECT_EQ(updateBannerContent(availability, "en_US", "UTC"), expected) << expected.text;
}

TEST(UpdateTextsTest, TheTimeOfTheCheckFollowsTheLocaleAndZoneAndShowsNoDate) {
    // Berlin is one hour ahead of UTC in February, so 14:05 becomes 15:05. The expected text has
    // no date, although the check may lie days back.
    const auto daysAgo = sys_days(2026y / February / 20) + 14h + 5min;
    EXPECT_EQ(updateBannerContent(UpdateAvailability::upToDate(daysAgo), "de_DE", "Europe/Berlin").text,
              "Up to date as of 15:05.");
}

TEST(UpdateTextsTest, TheCentreOffersOneActionByAvailability) {
    // A disabled build still expects the check action, as its button stays in place.
    const std::pair<UpdateAvailability, UpdateCenterAction> cases[] = {
        {UpdateAvailability::checking(UpdateCheckOrigin::userInitiated), UpdateCenterAction::none},
        {UpdateAvailability::installable(release), UpdateCenterAction::showUpdate},
        {UpdateAvailability::upToDate({}), UpdateCenterAction::checkForUpdates},
        {UpdateAvailability::failed(UpdateCheckFailure::invalidFeed), UpdateCenterAction::checkForUpdates},
        {UpdateAvailability::disabled(), UpdateCenterAction::checkForUpdates},
        {UpdateAvailability::unknown(), UpdateCenterAction::checkForUpdates},
    };
    for (const auto& [availability, action] : cases) {
        const auto content = updateCenterContent(availability);
        EXPECT_EQ(content.title, "Software Updates");
        EXPECT_EQ(content.action, action);
    }
    // The action texts are checked apart from the table, once for each action that has one.
    EXPECT_EQ(updateCenterContent(UpdateAvailability::installable(release)).actionText, "Show Update");
    EXPECT_EQ(updateCenterContent(UpdateAvailability::unknown()).actionText, "Check for Updates");
}

} // namespace
} // namespace orvell
