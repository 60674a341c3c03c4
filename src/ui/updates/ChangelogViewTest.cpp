/*
 * Builds release-notes views from short Markdown strings and inspects the widgets and text
 * documents inside them. Child widgets are found by type or object name, so the tests depend on
 * the names those widgets set. They cover when the button exists and what it reads, scrolling,
 * which Markdown is understood, and the styling of headings and lists. The test of positions shows
 * the view and processes events first, so that the layout has settled.
 */
#include "ui/updates/ChangelogView.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>

#include <gtest/gtest.h>

#include <vector>

namespace orvell {
namespace {

// Only the Markdown differs from test to test; the other fields are the same for all.
ChangelogDocument notes(std::string markdown) {
    return {"v", "What's New", std::move(markdown), std::string(64, 'a')};
}

QTextBrowser* notesOf(const ChangelogView& view) {
    return view.findChild<QTextBrowser*>("changelogNotes");
}

class ChangelogViewTest : public testing::Test {
protected:
    plintha::QtTestApplication application;
};

TEST_F(ChangelogViewTest, TheButtonAppearsOnlyWithAnActionAndReadsTheGivenOrDefaultText) {
    const auto document = notes("## Fixes\n\n- faster\n");
    // The default action is an empty function, which counts as none; a caption alone, as in the
    // next check, makes no button either.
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

    // The button depends on the action and not on the text, so empty notes still get one.
    ChangelogView emptyNotes(notes(""), [] {});
    EXPECT_NE(emptyNotes.findChild<QPushButton*>("changelogFullReleaseNotes"), nullptr);
    EXPECT_TRUE(notesOf(emptyNotes)->toPlainText().isEmpty());
}

TEST_F(ChangelogViewTest, LongNotesScrollWithTheButtonBelowThemAndCanBeSelected) {
    std::string markdown;
    // Sixty items are far taller than the view's 300 pixels, so the button starts out of sight.
    for (int item = 1; item <= 60; ++item)
        markdown += "- Change number " + std::to_string(item) + "\n";
    ChangelogView view(notes(markdown), [] {});
    view.resize(400, 300);
    view.show();
    QCoreApplication::processEvents();

    auto* text = notesOf(view);
    auto* button = view.findChild<QPushButton*>("changelogFullReleaseNotes");
    ASSERT_TRUE(view.widget()->isAncestorOf(button)) << "the button scrolls with the notes";
    EXPECT_EQ(text->verticalScrollBar()->maximum(), 0) << "the text itself never scrolls";
    EXPECT_GE(text->height(), text->document()->size().height());
    // Both are children of the same content widget, so their coordinates can be compared directly;
    // 20 is its layout's spacing.
    EXPECT_EQ(button->y() - (text->y() + text->height()), 20);
    EXPECT_EQ(button->x(), text->x()) << "both at the leading edge";

    const auto buttonInView = [&] {
        // Global coordinates, because the button and the viewport have different parents. The
        // button counts as shown only when its whole rectangle fits.
        const QRect shown(view.viewport()->mapToGlobal(QPoint()), view.viewport()->size());
        return shown.contains(QRect(button->mapToGlobal(QPoint()), button->size()));
    };
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(buttonInView());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_TRUE(buttonInView());

    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    text->selectAll();
    EXPECT_TRUE(text->textCursor().selectedText().contains("Change number 60"));
}

TEST_F(ChangelogViewTest, NotesAreReadAsCommonMarkWithoutGitHubsExtensions) {
    ChangelogView view(notes("## Fixes\n\n1. one\n2. two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~ "
                             "www.example.com\n\n<b>raw</b>\n"));
    const auto* document = notesOf(view)->document();
    // Qt holds a table as a child frame of the root frame, so having none means the pipes stayed
    // text.
    EXPECT_TRUE(document->rootFrame()->childFrames().isEmpty()) << "no table";
    const auto plain = document->toPlainText();
    EXPECT_TRUE(plain.contains("| a | b |"));
    EXPECT_TRUE(plain.contains("~~gone~~"));
    EXPECT_FALSE(plain.contains("<b>")) << "raw markup is left out";

    const auto heading = document->firstBlock();
    EXPECT_EQ(heading.text(), "Fixes");
    EXPECT_EQ(heading.blockFormat().headingLevel(), 2);
    const auto item = heading.next();
    ASSERT_NE(item.textList(), nullptr);
    EXPECT_EQ(item.textList()->format().style(), QTextListFormat::ListDecimal);
    // Looks at every run of equal formatting in every block, so a struck-out or linked word is
    // caught wherever it stands.
    for (auto block = document->begin(); block != document->end(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            EXPECT_FALSE(fragment.fragment().charFormat().fontStrikeOut());
            EXPECT_FALSE(fragment.fragment().charFormat().isAnchor()) << "no autolinks";
        }
    }
}

TEST_F(ChangelogViewTest, TheGitHubStyleSizesHeadingsAndChangesBulletsWithTheNesting) {
    ChangelogView view(notes("# Title\n\n- one\n  - two\n    - three\n"));
    const auto* text = notesOf(view);
    const auto* document = text->document();
    const auto heading = document->firstBlock();
    ASSERT_EQ(heading.text(), "Title");
    auto charFormat = heading.begin().fragment().charFormat();
    // With a base font of 10 points, for example, the heading has to lie between 19.95 and 20.05.
    EXPECT_NEAR(charFormat.fontPointSize(), 2 * text->font().pointSizeF(), 0.05);
    EXPECT_GE(charFormat.fontWeight(), QFont::DemiBold);

    std::vector<QTextListFormat::Style> markers;
    for (auto block = heading.next(); block.isValid(); block = block.next()) {
        // A block reports the list it belongs to directly, so the three nested items give one
        // marker each, from the outermost inwards.
        if (block.textList() != nullptr) markers.push_back(block.textList()->format().style());
    }
    EXPECT_EQ(markers, (std::vector{QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                    QTextListFormat::ListSquare}));
}

} // namespace
} // namespace orvell
