#include "ui/updates/ChangelogView.h"

#include "ui/shared/MarkdownView.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvell {
namespace {

const ChangelogDocument document{"v", "What's New", "## Fixes\n\n- faster\n", std::string(64, 'a')};

TEST(ChangelogViewTest, TheButtonAppearsOnlyWithAnActionAndReadsTheGivenOrDefaultText) {
    plintha::QtTestApplication application;
    EXPECT_EQ(ChangelogView(document).findChild<QPushButton*>(), nullptr);
    EXPECT_EQ(ChangelogView(document, "Alle Änderungen", {}).findChild<QPushButton*>(), nullptr);

    int opened = 0;
    ChangelogView standard(document, [&] { ++opened; });
    auto* button = standard.findChild<QPushButton*>("changelogFullReleaseNotes");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "View Full Release Notes");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    ChangelogView own(document, "Every change", [&] { ++opened; });
    EXPECT_EQ(own.findChild<QPushButton*>("changelogFullReleaseNotes")->text(), "Every change");

    const ChangelogDocument empty{"v", "t", "", std::string(64, 'b')};
    ChangelogView emptyNotes(empty, [] {});
    EXPECT_NE(emptyNotes.findChild<QPushButton*>("changelogFullReleaseNotes"), nullptr);
    EXPECT_TRUE(emptyNotes.findChild<plintha::MarkdownView*>("changelogNotes")->toPlainText().isEmpty());
}

} // namespace
} // namespace orvell
