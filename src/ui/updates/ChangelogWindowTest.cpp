#include "ui/updates/TollvaneChangelogWindowController.h"

#include "ui/updates/ReleaseNotesButton.h"

#include "core/updates/testing/MemoryChangelogStore.h"
#include "platform/testing/TemporaryDirectory.h"
#include "ui/shared/testing/QtTestApplication.h"
#include "ui/updates/ChangelogWindow.h"
#include "ui/updates/ChangelogWindowPresentation.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace orvell {
namespace {

class ChangelogWindowTest : public testing::Test {
protected:
    ChangelogWindowTest() {
        std::ofstream(notes) << "# What's New\n\n- Faster recognition\n";
        store->checksum = "notes of the previous version";
    }

    std::shared_ptr<TollvaneController>
    makeController(std::optional<std::string> fullNotes = "https://example.com") {
        TollvaneConfiguration configuration{.app = {"Orvell", "co.tavrin.Orvell", "2.0", "200"}};
        configuration.changelog = ChangelogConfiguration{notes, "f682d75d", "What's New", fullNotes, false};
        return std::make_shared<TollvaneController>(configuration, TollvaneState::initial(), nullptr, store,
                                                    nullptr, AccessDiagnostics::none());
    }

    std::unique_ptr<TollvaneChangelogWindowController>
    makeWindows(std::shared_ptr<TollvaneController> controller) {
        return std::make_unique<TollvaneChangelogWindowController>(
            controller, QIcon(), [this] { ++willShow; }, [this] { ++didClose; },
            [] { return std::optional(QRect(0, 23, 1440, 877)); });
    }

    plintha::QtTestApplication application;
    platform::TemporaryDirectory directory{"changelog-window"};
    std::filesystem::path notes = directory.path() / "Changelog-Production.md";
    std::shared_ptr<MemoryChangelogStore> store = std::make_shared<MemoryChangelogStore>();
    int willShow = 0;
    int didClose = 0;
};

TEST_F(ChangelogWindowTest, ShowBuildsOneWindowOnceNotesAreLoaded) {
    auto controller = makeController();
    auto windows = makeWindows(controller);
    windows->show();
    EXPECT_EQ(windows->window(), nullptr);
    EXPECT_EQ(willShow, 0);

    controller->start(LaunchContext::userInitiated);
    windows->show();
    auto* window = windows->window();
    ASSERT_NE(window, nullptr);
    windows->show();
    EXPECT_EQ(windows->window(), window);
    EXPECT_EQ(willShow, 2);
    EXPECT_TRUE(windows->isVisible());
    EXPECT_EQ(window->windowTitle(), "Orvell");
    EXPECT_EQ(window->pos(), QPoint(200, 123));
    EXPECT_EQ(window->findChild<QLabel*>("changelogTitle")->text(), "What's New in Orvell");
    EXPECT_EQ(window->findChild<QLabel*>("changelogVersion")->text(), "Version 2.0");
    EXPECT_NE(window->findChild<QPushButton*>("changelogMore"), nullptr);
    EXPECT_TRUE(window->findChild<QLabel*>("changelogFailure")->isHidden());
}

TEST_F(ChangelogWindowTest, AboutsWhatsNewReopensTheNotesEvenAfterTheyWereRead) {
    auto controller = makeController(std::nullopt);
    auto windows = makeWindows(controller);
    QWidget about;
    auto* button = new ReleaseNotesButton(
        controller, [&] { windows->show(); }, &about);
    about.show();
    EXPECT_FALSE(button->isVisible()) << "no notes loaded yet";

    controller->start(LaunchContext::userInitiated);
    ASSERT_TRUE(button->isVisible());
    button->click();
    ASSERT_TRUE(windows->isVisible());
    QTest::keyClick(windows->window(), Qt::Key_Return);
    EXPECT_FALSE(windows->isVisible());

    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(windows->isVisible()) << "read notes open again from About";
}

TEST_F(ChangelogWindowTest, ReturnMarksTheNotesReadAndClosesTheWindow) {
    auto controller = makeController(std::nullopt);
    controller->start(LaunchContext::userInitiated);
    auto windows = makeWindows(controller);
    windows->show();
    auto* window = windows->window();
    EXPECT_EQ(window->findChild<QPushButton*>("changelogMore"), nullptr);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(store->checksum, controller->changelogDocument()->checksum);
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::current());
    EXPECT_FALSE(windows->isVisible());
    EXPECT_EQ(didClose, 1);

    windows->show();
    EXPECT_EQ(windows->window(), window) << "closing only hides the window";
}

TEST_F(ChangelogWindowTest, AFailedMarkShowsTheFailureLineUntilALaterPressSucceeds) {
    auto controller = makeController();
    controller->start(LaunchContext::userInitiated);
    auto windows = makeWindows(controller);
    windows->show();
    auto* window = windows->window();
    auto* button = window->findChild<QPushButton*>("changelogMarkAsRead");
    store->failSave = true;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(windows->isVisible());
    EXPECT_FALSE(window->findChild<QLabel*>("changelogFailure")->isHidden());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(windows->presentationForTesting()->isAcknowledging());

    store->failSave = false;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(windows->isVisible());
    EXPECT_TRUE(window->findChild<QLabel*>("changelogFailure")->isHidden());
    EXPECT_EQ(didClose, 1);
}

TEST_F(ChangelogWindowTest, ClosingTheWindowReportsItOnce) {
    auto controller = makeController();
    controller->start(LaunchContext::userInitiated);
    auto windows = makeWindows(controller);
    windows->show();
    QTest::keyClick(windows->window(), Qt::Key_Escape);
    EXPECT_FALSE(windows->isVisible());
    EXPECT_EQ(didClose, 1);
    EXPECT_EQ(store->checksum, "notes of the previous version");
}

} // namespace
} // namespace orvell
