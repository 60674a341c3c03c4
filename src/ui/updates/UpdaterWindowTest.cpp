#include "ui/updates/UpdaterWindow.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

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
    for (const auto& c : {Case{Qt::Key_Return, Choice::install}, Case{Qt::Key_Escape, Choice::later}}) {
        std::vector<Choice> replies;
        window.showUpdateFound(item, {.userInitiated = true},
                               [&](Choice choice) { replies.push_back(choice); });
        auto* dialog = window.dialog();
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel*>("updaterDetail")->text(),
                  "Orvell 3.0 is now available; you have 2.0.");
        QTest::keyClick(dialog, c.key);
        EXPECT_EQ(replies, std::vector{c.expected});
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST(UpdaterWindowTest, ChecksThatFoundNothingOrFailedSaySo) {
    plintha::QtTestApplication application;
    UpdaterWindow window("Orvell", "2.0");
    window.showUpdateNotFound();
    EXPECT_EQ(window.dialog()->findChild<QLabel*>("updaterMessageText")->text(),
              "Orvell 2.0 is currently the newest version available.");
    window.showUpdaterError({platform::UpdaterErrorCode::invalidFeed, "The update feed is not XML."});
    EXPECT_EQ(window.dialog()->findChild<QLabel*>("updaterMessageText")->text(),
              "The update feed is not XML.");
}

} // namespace
} // namespace orvell
