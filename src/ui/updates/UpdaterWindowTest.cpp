/*
 * Drives the updater's window without a network: an appcast item is handed straight to
 * `showUpdateFound`, then the dialog is found through `window.dialog()` and its children are
 * looked up by object name. Key presses and clicks stand for the user, and callbacks collect what
 * the window answers or opens. A Qt application is created first in each test, because widgets
 * cannot exist without one.
 */
#include "ui/updates/UpdaterWindow.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/desktop/UrlOpener.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <optional>

namespace orvell {
namespace {

using Choice = platform::UserDriver::Choice;

TEST(UpdaterWindowTest, TheWindowRepliesOnceWithTheUsersChoice) {
    plintha::QtTestApplication application;
    UpdaterWindow window("Orvell", "2.0");
    const platform::AppcastItem item{.versionString = "300",
                                     .displayVersionString = "3.0",
                                     .itemDescription = "- fixes",
                                     .fileURL = "https://example.com/3.0"};
    struct Case {
        Qt::Key key;
        Choice expected;
    };
    // Both cases use one window, so the second pass also shows that a window already answered and
    // hidden can be shown again with a new callback.
    for (const auto& c : {Case{Qt::Key_Return, Choice::install}, Case{Qt::Key_Escape, Choice::later}}) {
        // A fresh list for each pass: a second reply to the same key would make two elements and
        // fail the comparison with the one expected.
        std::vector<Choice> replies;
        window.showUpdateFound(item, {.userInitiated = true},
                               [&](Choice choice) { replies.push_back(choice); });
        auto* dialog = window.dialog();
        ASSERT_TRUE(dialog->isVisible());
        // The sentence names 3.0, the display version, and not 300, the version string of the same
        // item.
        EXPECT_EQ(dialog->findChild<QLabel*>("updaterDetail")->text(),
                  "Orvell 3.0 is now available; you have 2.0.");
        QTest::keyClick(dialog, c.key);
        EXPECT_EQ(replies, std::vector{c.expected});
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST(UpdaterWindowTest, TheNotesAreReadByTheFormatTheFeedStates) {
    plintha::QtTestApplication application;
    UpdaterWindow window("Orvell", "2.0");
    struct Case {
        std::string description;
        std::optional<std::string> format;
        QString shown;
    };
    // With no stated format the tags are read as HTML. As plain text, the last case must keep its
    // `<`, `&` and asterisks exactly as written.
    for (const auto& c : {Case{"<ul><li>Faster <b>import</b></li></ul>", std::nullopt, "Faster import"},
                          Case{"<p>Faster import</p>", "html", "Faster import"},
                          Case{"- Faster **import**", "markdown", "Faster import"},
                          Case{"a < b & **c**", "plain-text", "a < b & **c**"}}) {
        SCOPED_TRACE(c.description);
        window.showUpdateFound(
            {.versionString = "300", .itemDescription = c.description, .itemDescriptionFormat = c.format},
            {.userInitiated = true}, [](Choice) {});
        const auto* notes = window.dialog()->findChild<QTextBrowser*>("updaterNotes");
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->toPlainText().trimmed(), c.shown);
    }
}

TEST(UpdaterWindowTest, RemoteNotesOpenInTheBrowserAndOnlyFromAWebAddress) {
    plintha::QtTestApplication application;
    std::vector<std::string> opened;
    // The opener is replaced while the second lambda runs, so the window is built and clicked
    // inside it and the address lands in `opened`.
    platform::withDependencies(
        [&](platform::DependencyValues& values) {
            values.set<plintha::UrlOpenerKey>([&](const std::string& url) {
                opened.push_back(url);
                return true;
            });
        },
        [&] {
            UpdaterWindow window("Orvell", "2.0");
            window.showUpdateFound({.versionString = "300", .releaseNotesURL = "https://example.com/notes"},
                                   {.userInitiated = true}, [](Choice) {});
            auto* button = window.dialog()->findChild<QPushButton*>("updaterReleaseNotes");
            ASSERT_NE(button, nullptr);
            button->click();
            EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/notes"});

            // A `file:` address gets no button at all, rather than one that refuses the click.
            window.showUpdateFound({.versionString = "300", .releaseNotesURL = "file:///etc/passwd"},
                                   {.userInitiated = true}, [](Choice) {});
            EXPECT_EQ(window.dialog()->findChild<QPushButton*>("updaterReleaseNotes"), nullptr);
        });
}

TEST(UpdaterWindowTest, ChecksThatFoundNothingOrFailedSaySo) {
    plintha::QtTestApplication application;
    UpdaterWindow window("Orvell", "2.0");
    window.showUpdateNotFound();
    EXPECT_EQ(window.dialog()->findChild<QLabel*>("updaterMessageText")->text(),
              "Orvell 2.0 is currently the newest version available.");
    // The error's own message is shown as it is, in the same label that said there was no update.
    window.showUpdaterError({platform::UpdaterErrorCode::invalidFeed, "The update feed is not XML."});
    EXPECT_EQ(window.dialog()->findChild<QLabel*>("updaterMessageText")->text(),
              "The update feed is not XML.");
}

} // namespace
} // namespace orvell
