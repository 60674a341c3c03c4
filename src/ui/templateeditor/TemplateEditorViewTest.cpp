/*
 * Drives the template editor through simulated keys, clicks and pastes and compares the text it
 * reports with the tokens expected. The fixture shows one editor with three placeholders, one of
 * them without a value, and records the edits it emits. Calls to the editor's setters stand for
 * its host, while input to the inner text widget stands for the user, so the tests can tell
 * outside changes from edits.
 */
#include "ui/templateeditor/TemplateEditorView.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace orvell {
namespace {

const TemplateEditorView::Placeholders placeholders{
    {.id = "title", .displayName = "Title", .value = "Teardrop"},
    {.id = "artist", .displayName = "Artist", .value = "Massive Attack"},
    {.id = "spotifyURL", .displayName = "Spotify URL", .value = std::nullopt},
};

class TemplateEditorViewTest : public ::testing::Test {
protected:
    TemplateEditorViewTest() {
        editor.setPlaceholders(placeholders);
        editor.show();
        QObject::connect(&editor, &TemplateEditorView::templateChanged,
                         [this](const QString& text) { edits.push_back(text); });
    }

    QTextEdit& text() { return editor.textEdit(); }

    void putCursorAt(int position) {
        auto cursor = text().textCursor();
        cursor.setPosition(position);
        text().setTextCursor(cursor);
    }

    // Matches the exact caption and returns null when none fits, which a test also uses to prove
    // that a button is absent.
    QPushButton* button(const QString& title) {
        for (auto* candidate : editor.findChildren<QPushButton*>()) {
            if (candidate->text() == title) return candidate;
        }
        return nullptr;
    }

    // Declared before the editor because members are built in this order and a widget needs an
    // existing application; destruction runs the other way.
    plintha::QtTestApplication application;
    TemplateEditorView editor;
    std::vector<QString> edits;
};

TEST_F(TemplateEditorViewTest, TypedTokensStayTextWhileButtonsAndPastesMakeChips) {
    editor.setTemplate("Now: ");
    putCursorAt(5);
    QTest::keyClicks(&text(), "{{title}} ");
    EXPECT_EQ(editor.templateText(), "Now: {{title}} ");
    // The 5 characters of "Now: ", 9 of the token and 1 space make 15, and Qt counts the closing
    // paragraph mark as one more. A chip would count as a single character.
    EXPECT_EQ(text().document()->characterCount(), 16) << "typed by hand, the token is plain text";

    QTest::mouseClick(button("Artist"), Qt::LeftButton);
    EXPECT_EQ(editor.templateText(), "Now: {{title}} {{artist}}");
    EXPECT_EQ(button("Spotify URL"), nullptr) << "a placeholder without a value has no button";

    auto* pasted = new QMimeData;
    pasted->setText("TITLE");
    // The clipboard takes ownership of the data. The capitals show that a pasted name matches
    // without regard to case.
    QApplication::clipboard()->setMimeData(pasted);
    text().paste();
    EXPECT_EQ(editor.templateText(), "Now: {{title}} {{artist}}{{title}}");

    // One key press removes the whole token, as the chip acts as a single character.
    QTest::keyClick(&text(), Qt::Key_Backspace);
    EXPECT_EQ(editor.templateText(), "Now: {{title}} {{artist}}");
    EXPECT_EQ(edits.back(), "Now: {{title}} {{artist}}");
}

TEST_F(TemplateEditorViewTest, ShiftReturnStoresALineFeed) {
    QTest::keyClicks(&text(), "a");
    // With Shift, Qt inserts a line separator inside the paragraph instead of starting a new one;
    // both have to come out as a line feed.
    QTest::keyClick(&text(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&text(), "b");
    QTest::keyClick(&text(), Qt::Key_Return);
    QTest::keyClicks(&text(), "c");
    EXPECT_EQ(editor.templateText(), "a\nb\nc");
}

TEST_F(TemplateEditorViewTest, RichTextPastesAsItsCharacters) {
    auto* pasted = new QMimeData;
    pasted->setHtml("<b>Bold</b> <i>words</i>");
    pasted->setText("Bold words");
    QApplication::clipboard()->setMimeData(pasted);
    text().paste();
    EXPECT_EQ(editor.templateText(), "Bold words");
}

TEST_F(TemplateEditorViewTest, AnOutsideChangeRebuildsTheTextAndKeepsTheCursorWhereItWas) {
    editor.setTemplate("abcdef");
    putCursorAt(3);
    editor.setTemplate("abcdef {{title}}");
    EXPECT_EQ(text().textCursor().position(), 3);
    EXPECT_TRUE(edits.empty()) << "an outside change is not an edit";

    editor.setTemplate("ab");
    EXPECT_LE(text().textCursor().position(), 2);
}

TEST_F(TemplateEditorViewTest, TheCounterCountsTheRenderedPostAndTurnsRedOnlyAboveTheLimit) {
    editor.setCharacterCounter([](std::string_view post) { return post.size(); }, 12);
    // The eight letters of "Teardrop" and four marks give 12, exactly the limit; counting the raw
    // template would give 13.
    editor.setTemplate("{{title}}!!!!");
    EXPECT_EQ(editor.counterLabel().text(), "12 / 12 characters");
    EXPECT_FALSE(editor.counterLabel().property("isOverLimit").toBool());

    editor.setTemplate("{{title}}!!!!!");
    EXPECT_EQ(editor.counterLabel().text(), "13 / 12 characters");
    EXPECT_TRUE(editor.counterLabel().property("isOverLimit").toBool());

    editor.setCharacterCounter({}, std::nullopt);
    EXPECT_FALSE(editor.counterLabel().isVisible());
}

TEST_F(TemplateEditorViewTest, CtrlSpaceCompletesTheWordIntoAChip) {
    editor.setTemplate("by ar");
    text().setFocus();
    // Only "Artist" contains "ar", so one row is offered, and choosing it replaces the two letters
    // rather than adding to them.
    putCursorAt(5);
    QTest::keyClick(&text(), Qt::Key_Space, Qt::ControlModifier);
    auto* popup = editor.findChild<QCompleter*>()->popup();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->model()->rowCount(), 1);
    const auto artist = popup->model()->index(0, 0);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(artist).center());
    EXPECT_EQ(editor.templateText(), "by {{artist}}");
}

} // namespace
} // namespace orvell
