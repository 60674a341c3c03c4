/*
 * Drives the release-notes window through its controller with real widgets, key presses and
 * clicks. The fixture supplies a notes file, an in-memory store that counts saves and can be told
 * to fail, in-memory defaults and counters for the two callbacks. A press only starts the mark;
 * its result arrives through the manual main queue, so a test can check the running state first
 * and then call settleUntil() for the outcome.
 */
#include "ui/updates/TollvaneChangelogWindowController.h"

#include "core/updates/testing/MemoryChangelogStore.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/testing/TemporaryDirectory.h"
#include "ui/shared/Symbol.h"
#include "ui/shared/WindowFrameAutosave.h"
#include "ui/shared/testing/QtTestApplication.h"
#include "ui/updates/ChangelogAppIcon.h"
#include "ui/updates/ChangelogWindow.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace orvell {
namespace {

// Runs the event loop and the main queue, where the mark's result arrives, until `done` holds.
bool settleUntil(const std::function<bool()>& done) {
    // A cast to a reference throws std::bad_cast when the shared queue is not the manual one, so a
    // wrong setup ends the test instead of waiting in vain.
    auto& queue = dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
    // Gives up after 1000 rounds of at least 2 ms, about two seconds. The condition is then read
    // once more, so a timeout returns false and the caller's ASSERT_TRUE stops the test.
    for (int round = 0; round < 1000 && !done(); ++round) {
        QCoreApplication::processEvents();
        queue.drain();
        QTest::qWait(2);
    }
    return done();
}

class ChangelogWindowTest : public testing::Test {
protected:
    ChangelogWindowTest() {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a controller can read it.
        std::ofstream(notes) << "# What's New\n\n- Faster recognition\n";
        // A value that matches no document here, so a test can tell a saved mark from an untouched
        // store.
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
        // The fixed screen area makes the first position independent of the machine that runs the
        // test.
        return std::make_unique<TollvaneChangelogWindowController>(
            controller, QIcon(), [this] { ++willShow; }, [this] { ++didClose; },
            [] { return std::optional(QRect(0, 23, 1440, 877)); });
    }

    std::unique_ptr<TollvaneChangelogWindowController>
    shownWindows(std::optional<std::string> fullNotes = {}) {
        // Kept in the fixture so that tests can read its state after the mark. It has to be
        // started before show(), which builds no window without a document.
        controller = makeController(std::move(fullNotes));
        controller->start(LaunchContext::userInitiated);
        auto windows = makeWindows(controller);
        windows->show();
        return windows;
    }

    // Members are initialized in this order and destroyed in reverse. defaults has to come before
    // the scope that hands it out, and directory before notes, whose path is built from it. The
    // application comes first and so outlives the rest.
    plintha::QtTestApplication application;
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::inMemory();
    platform::DependencyScope scope{
        [this](platform::DependencyValues& values) { values.set<platform::UserDefaultsKey>(defaults); }};
    platform::TemporaryDirectory directory{"changelog-window"};
    std::filesystem::path notes = directory.path() / "Changelog-Production.md";
    std::shared_ptr<MemoryChangelogStore> store = std::make_shared<MemoryChangelogStore>();
    std::shared_ptr<TollvaneController> controller;
    int willShow = 0;
    int didClose = 0;
};

TEST_F(ChangelogWindowTest, ShowBuildsOneWindowOnceNotesAreLoaded) {
    auto controller = makeController();
    auto windows = makeWindows(controller);
    // Not started yet, the controller has no document: show() returns before it builds a window or
    // calls the will-show callback.
    windows->show();
    EXPECT_EQ(windows->window(), nullptr);
    EXPECT_EQ(windows->presentationForTesting(), nullptr);
    EXPECT_EQ(willShow, 0);

    controller->start(LaunchContext::userInitiated);
    windows->show();
    auto* window = windows->window();
    ASSERT_NE(window, nullptr);
    windows->show();
    EXPECT_EQ(windows->window(), window);
    // Of the three calls to show(), the first returned early; the callback also runs when the
    // window is already open.
    EXPECT_EQ(willShow, 2);
    EXPECT_TRUE(windows->isVisible());
    EXPECT_EQ(window->windowTitle(), "Orvell");
    // The area starts at (0, 23), and the offsets of 200 and 100 give (200, 123).
    EXPECT_EQ(window->pos(), QPoint(200, 123));
    EXPECT_EQ(window->findChild<QLabel*>("changelogTitle")->text(), "What's New in Orvell");
    EXPECT_EQ(window->findChild<QLabel*>("changelogVersion")->text(), "Version 2.0");
    EXPECT_EQ(window->findChild<QWidget*>("changelogHeader")->accessibleName(),
              "What's New in Orvell, Version 2.0");
    EXPECT_TRUE(
        static_cast<plintha::Symbol*>(window->findChild<QWidget*>("changelogSparkles"))->isAvailable());
    EXPECT_NE(window->findChild<QPushButton*>("changelogMore"), nullptr);
    EXPECT_TRUE(window->findChild<QLabel*>("changelogFailure")->isHidden());
    EXPECT_EQ(window->findChild<QPushButton*>("changelogFullReleaseNotes"), nullptr)
        << "the window's notes carry no button of their own";
    EXPECT_EQ(window->findChild<QLabel*>("changelogAppIcon"), nullptr) << "no icon was given";
    EXPECT_EQ(window->findChild<QWidget*>("changelogAppIconColumn")->width(),
              ChangelogAppIcon::columnWidth + 8 + 12);
}

TEST_F(ChangelogWindowTest, ReturnMarksTheNotesReadOnceAndClosesTheWindow) {
    auto windows = shownWindows();
    auto* window = windows->window();
    auto* button = window->findChild<QPushButton*>("changelogMarkAsRead");
    EXPECT_EQ(window->findChild<QPushButton*>("changelogMore"), nullptr);
    const auto size = button->size();
    auto* footer = window->findChild<QWidget*>("changelogFooter");
    // Both edges are counted the same way: in a footer 500 wide the right edge is 499 and the
    // button's is 487, which leaves the layout margin of 12.
    EXPECT_EQ(button->geometry().right(), footer->rect().right() - 12)
        << "without a link the button stays at the trailing edge";

    // Return reaches the default button also while the notes have the focus.
    auto* text = window->findChild<QTextBrowser*>("changelogNotes");
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Return);
    // The queue has not been drained since the key press, so the mark is still running here
    // whatever its outcome.
    EXPECT_TRUE(windows->presentationForTesting()->isAcknowledging);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->text().isEmpty()) << "the progress indicator stands in for the label";
    EXPECT_EQ(button->size(), size);
    // A second Return during the mark; the single save checked below shows that it started
    // nothing.
    QTest::keyClick(window, Qt::Key_Return);

    ASSERT_TRUE(settleUntil([&] { return !windows->isVisible(); }));
    EXPECT_EQ(store->saves, 1) << "a press while one runs does nothing";
    EXPECT_EQ(store->checksum, controller->changelogDocument()->checksum);
    EXPECT_EQ(controller->state().changelog, ChangelogStatus::current());
    EXPECT_EQ(didClose, 1);
    EXPECT_EQ(button->text(), "Mark as read");

    windows->show();
    EXPECT_EQ(windows->window(), window) << "closing only hides the window";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ChangelogWindowTest, AFailedMarkShowsTheFailureLineUntilALaterPressOrShowingAgain) {
    auto windows = shownWindows("https://example.com");
    auto* window = windows->window();
    auto* button = window->findChild<QPushButton*>("changelogMarkAsRead");
    auto* failure = window->findChild<QLabel*>("changelogFailure");
    // Set before the click, so the save this press leads to fails.
    store->failSave = true;
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return windows->presentationForTesting()->acknowledgementFailed; }));
    EXPECT_TRUE(windows->isVisible());
    EXPECT_FALSE(failure->isHidden());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_NE(controller->state().changelog, ChangelogStatus::current()) << "the notes stay unread";

    // Closing with the failure still showing is the first of the two closes counted at the end.
    window->close();
    windows->show();
    EXPECT_TRUE(failure->isHidden()) << "shown again, the window starts without the old failure";

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return windows->presentationForTesting()->acknowledgementFailed; }));
    store->failSave = false;
    QTest::mouseClick(button, Qt::LeftButton);
    // Checked before the queue runs again: the press itself hides the line, not the successful
    // save that follows.
    EXPECT_TRUE(failure->isHidden()) << "a press clears the failure while it runs";
    ASSERT_TRUE(settleUntil([&] { return !windows->isVisible(); }));
    EXPECT_EQ(didClose, 2);
}

TEST_F(ChangelogWindowTest, ClosingTheWindowReportsItOnceAndKeepsTheNotesUnread) {
    auto windows = shownWindows();
    // Escape rejects the dialog, which ends in the same finished signal as a successful mark but
    // saves nothing.
    QTest::keyClick(windows->window(), Qt::Key_Escape);
    EXPECT_FALSE(windows->isVisible());
    EXPECT_EQ(didClose, 1);
    EXPECT_EQ(store->checksum, "notes of the previous version");
}

TEST_F(ChangelogWindowTest, TheIconColumnNamesTheIconOrKeepsItsWidthEmpty) {
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::blue);
    ChangelogAppIcon withIcon("Orvell", QIcon(pixmap));
    ChangelogAppIcon withoutIcon("Orvell", QIcon());
    const auto* icon = withIcon.findChild<QLabel*>("changelogAppIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->accessibleName(), "Orvell icon");
    EXPECT_EQ(icon->size(), QSize(64, 64));
    EXPECT_EQ(withoutIcon.findChild<QLabel*>(), nullptr);
    // Both columns are equally wide, so the panel beside them does not shift when there is no
    // icon.
    EXPECT_EQ(withoutIcon.sizeHint().width(), withIcon.sizeHint().width());
    EXPECT_EQ(withoutIcon.sizeHint().width(), ChangelogAppIcon::columnWidth + 8 + 12);
}

TEST_F(ChangelogWindowTest, TheWindowFrameIsKeptBetweenRunsUnderWhatsNew) {
    {
        // The inner scope stands for the earlier run: its window is destroyed at the end, and only
        // the defaults carry the frame over to the next one.
        auto windows = shownWindows();
        windows->window()->move(340, 260);
        windows->window()->close();
    }
    EXPECT_TRUE(defaults->dataValue(WindowFrameAutosave::key("What's New")).has_value());
    auto windows = shownWindows();
    // Without a kept frame the window would be at (200, 123).
    EXPECT_EQ(windows->window()->pos(), QPoint(340, 260)) << "the frame of the earlier run wins";
}

} // namespace
} // namespace orvell
