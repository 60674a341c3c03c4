/*
 * Drives the update panel through real Qt widgets and checks what it shows and which callback each
 * button runs. The fixture counts the calls in showUpdates and checks, and finds child widgets by
 * the object names set in the view and banner, so renaming one there breaks the lookups here. The
 * last test runs the panel against a controller with a fake service instead of setting the
 * availability by hand.
 */
#include "ui/updates/UpdateCenterView.h"

#include "core/updates/testing/FakeUpdateService.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvell {
namespace {

const UpdateRelease release{.id = {"310|u"}, .version = "310", .displayVersion = "3.1", .isCompatible = true};

class UpdateCenterViewTest : public testing::Test {
protected:
    TollvaneUIConfiguration configuration() {
        // Only showUpdate is replaced; showChangelog keeps its default that does nothing. The
        // lambda counts in the fixture, which outlives the views made inside a test.
        return {.appName = "Orvell", .actions = {.showUpdate = [this] { ++showUpdates; }}};
    }
    template <class Widget>
    static Widget* child(QWidget& view, const char* name) {
        return view.findChild<Widget*>(name);
    }
    // A widget that was not found counts as not shown. isHidden() looks at the widget's own state,
    // whether or not its parent is on screen.
    static bool shown(QWidget* widget) { return widget && !widget->isHidden(); }

    plintha::QtTestApplication application;
    int showUpdates = 0;
    int checks = 0;
};

TEST_F(UpdateCenterViewTest, EachAvailabilityShowsItsStatusAndOneAction) {
    struct Case {
        UpdateAvailability availability;
        const char* bannerText;
        const char* action; // empty: no button
        bool installButton;
    };
    const Case cases[] = {
        {UpdateAvailability::checking(UpdateCheckOrigin::userInitiated), "Checking for Updates", "", false},
        {UpdateAvailability::installable(release), "Version 3.1 is available.", "Show Update", true},
        {UpdateAvailability::failed(UpdateCheckFailure::unavailable),
         "Updates could not be checked. Try again later.", "Check for Updates", false},
        {UpdateAvailability::disabled(), "Updates are disabled.", "Check for Updates", false},
        {UpdateAvailability::unknown(), "Update status is not available yet.", "Check for Updates", false},
    };
    // One view goes through all the cases in turn, so a text or button left over from the previous
    // availability would fail the next case.
    UpdateCenterView view(UpdateAvailability::unknown(), configuration(), [this] { ++checks; });
    view.show();
    for (const auto& c : cases) {
        view.setAvailability(c.availability);
        EXPECT_EQ(child<QLabel>(view, "centerTitle")->text(), "Software Updates");
        EXPECT_EQ(child<QLabel>(view, "bannerText")->text(), c.bannerText);
        auto* action = child<QPushButton>(view, "centerAction");
        // An empty expected text means the button must be hidden; its old label is then not
        // compared.
        EXPECT_EQ(shown(action), *c.action != '\0') << c.bannerText;
        if (*c.action) {
            EXPECT_EQ(action->text(), c.action);
        }
        EXPECT_EQ(shown(child<QPushButton>(view, "bannerInstall")), c.installButton) << c.bannerText;
        const bool disabled = std::holds_alternative<UpdateAvailability::Disabled>(c.availability.value);
        // While checking, the button is hidden yet still enabled, because only a reason for being
        // disabled turns it off; in this table only the disabled case has one.
        EXPECT_EQ(action->isEnabled(), !disabled) << c.bannerText;
        EXPECT_EQ(shown(child<QLabel>(view, "centerActionReason")), disabled) << c.bannerText;
    }
}

TEST_F(UpdateCenterViewTest, WithUpdatesDisabledTheCheckCannotBePressedAndSaysWhy) {
    UpdateCenterView view(UpdateAvailability::disabled(), configuration(), [this] { ++checks; });
    view.show();
    auto* check = child<QPushButton>(view, "centerAction");
    // Mouse and keyboard are both tried, since Qt must ignore each of them on a disabled button.
    QTest::mouseClick(check, Qt::LeftButton);
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(
        child<QLabel>(view, "centerActionReason")->text().startsWith("This build names no update feed"));
}

TEST_F(UpdateCenterViewTest, TheButtonsCallTheirOwnActionsOnly) {
    UpdateCenterView view(UpdateAvailability::installable(release), configuration(), [this] { ++checks; });
    view.show();
    QTest::mouseClick(child<QPushButton>(view, "centerAction"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(view, "bannerInstall"), Qt::LeftButton);
    // The panel's button and the banner's button each run showUpdate once, which makes two, and
    // neither starts a check.
    EXPECT_EQ(showUpdates, 2);
    EXPECT_EQ(checks, 0);

    // The same button now has to start a check: its meaning follows the new availability, and the
    // earlier count of two must not move.
    view.setAvailability(UpdateAvailability::upToDate({}));
    auto* check = child<QPushButton>(view, "centerAction");
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(showUpdates, 2);
}

TEST_F(UpdateCenterViewTest, AViewFollowingTheControllerShowsEachNewAvailability) {
    auto service = std::make_shared<FakeUpdateService>();
    auto controller =
        std::make_shared<TollvaneController>(TollvaneConfiguration{}, TollvaneState::initial(), service,
                                             nullptr, nullptr, AccessDiagnostics::none());
    // following() gets no parent here, so the test owns the view. It is declared after the
    // controller and therefore destroyed before it.
    std::unique_ptr<UpdateCenterView> view(UpdateCenterView::following(controller, configuration()));
    QTest::mouseClick(child<QPushButton>(*view, "centerAction"), Qt::LeftButton);
    // The click travels from the button through the controller to the service, which must see
    // exactly one check, marked as started by the user.
    EXPECT_EQ(service->checks, std::vector{UpdateCheckOrigin::userInitiated});
    service->send({UpdateServiceEvent::AvailabilityChanged{UpdateAvailability::installable(release)}});
    // The cast needs the shared main queue to be a ManualMainQueue. Draining it runs the work
    // waiting there before the banner's text is read.
    static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    EXPECT_EQ(child<QLabel>(*view, "bannerText")->text(), "Version 3.1 is available.");
}

} // namespace
} // namespace orvell
