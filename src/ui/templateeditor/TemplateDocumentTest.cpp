/*
 * Runs the conversions on a real QTextDocument with a fixed list of four placeholders. Tests fill
 * the fixture's document through TemplateDocument or a cursor, then read it back as a template or
 * as a list of chips. The application is declared before the document, so it exists first and is
 * destroyed last.
 */
#include "ui/templateeditor/TemplateDocument.h"

#include "ui/shared/testing/QtTestApplication.h"
#include "ui/templateeditor/PlaceholderChip.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

// spotifyURL has no value, for the error and completion cases; album's name carries accents and
// differs from its ID, which shows whether a search goes by name.
const TemplateDocument::Placeholders placeholders{
    {.id = "title", .displayName = "Title", .value = "Teardrop"},
    {.id = "artist", .displayName = "Artist", .value = "Massive Attack"},
    {.id = "spotifyURL", .displayName = "Spotify URL", .value = std::nullopt},
    {.id = "album", .displayName = "Résumé", .value = "Mezzanine"},
};

class TemplateDocumentTest : public ::testing::Test {
protected:
    // The chips of the document, in order.
    std::vector<PlaceholderChip> chips() const {
        std::vector<PlaceholderChip> found;
        for (auto block = document.begin(); block != document.end(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                // Neighbouring chips of equal format share a fragment and would count once here,
                // so a test that counts chips has to keep them apart.
                if (auto chip = PlaceholderChip::of(fragment.fragment().charFormat())) found.push_back(*chip);
            }
        }
        return found;
    }

    plintha::QtTestApplication application;
    QTextDocument document;
};

TEST_F(TemplateDocumentTest, EveryTokenIsAChipAndTheTemplateComesBackUnchanged) {
    // Covers the empty template, two equal chips side by side, blank lines, and braces that are no
    // token; "{{nope}}" becomes a chip although no placeholder has that ID.
    const std::vector<QString> templates{
        "",
        "plain text",
        "🎵 {{title}} by {{artist}}\n\n{{spotifyURL}}\n\n#NowPlaying",
        "{{title}}{{title}}",
        "{{ title }} {title} {{}} {{nope}}",
        "line one\nline two {{album}}",
    };
    for (const auto& postTemplate : templates) {
        SCOPED_TRACE(postTemplate.toStdString());
        // The same document serves each round, so text left over from the one before would show up
        // as a difference.
        TemplateDocument::setTemplate(document, postTemplate, placeholders);
        EXPECT_EQ(TemplateDocument::templateOf(document), postTemplate);
    }
}

TEST_F(TemplateDocumentTest, ChipsWithoutDataAreRedAndUnknownOnesAreNamedAfterTheirID) {
    TemplateDocument::setTemplate(document, "{{title}} {{spotifyURL}} {{nope}}", placeholders);

    const auto found = chips();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].displayName, "Title");
    EXPECT_FALSE(found[0].isError);
    EXPECT_EQ(found[1].displayName, "Spotify URL");
    EXPECT_TRUE(found[1].isError);
    EXPECT_EQ(found[2].displayName, "nope");
    EXPECT_TRUE(found[2].isError);
    // Three chips, two spaces and the paragraph end, which Qt counts as well, make 6.
    EXPECT_EQ(document.characterCount(), 6) << "each chip is one character";
}

TEST_F(TemplateDocumentTest, OtherEmbeddedObjectsAndFormattingDoNotReachTheTemplate) {
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText("bold ", bold);
    QTextCharFormat image;
    image.setObjectType(QTextFormat::ImageObject);
    // The same character a chip uses, but with the object type of an image, so templateOf() has to
    // drop it.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), image);
    TemplateDocument::insertChip(cursor, "artist", placeholders);

    EXPECT_EQ(TemplateDocument::templateOf(document), "bold {{artist}}");
}

TEST_F(TemplateDocumentTest, AChipGoesBeforeTheSelectionWhichStays) {
    TemplateDocument::setTemplate(document, "hello world", placeholders);
    QTextCursor cursor(&document);
    // Positions 6 to 11 select "world".
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);

    TemplateDocument::insertChip(cursor, "title", placeholders);

    EXPECT_EQ(TemplateDocument::templateOf(document), "hello {{title}}world");
    EXPECT_FALSE(cursor.hasSelection());
    // The chip took position 6, so the cursor stands after it at 7, in front of "world".
    EXPECT_EQ(cursor.position(), 7);
}

TEST_F(TemplateDocumentTest, CompletionsAreNamesWithAValueContainingTheWordWhateverItsCaseAndAccents) {
    struct Case {
        QString partial;
        QStringList names;
    };
    // "ti" is found inside "Artist" as well as at the start of "Title"; "spot" fits only the
    // placeholder without a value, so nothing is offered.
    const std::vector<Case> cases{
        {"tit", {"Title"}},
        {"ti", {"Title", "Artist"}},
        {"T", {"Title", "Artist"}},
        {"resume", {"Résumé"}},
        {"spot", {}},
        {"", {"Title", "Artist", "Résumé"}},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.partial.toStdString());
        EXPECT_EQ(TemplateDocument::completions(step.partial, placeholders), step.names);
    }
}

TEST_F(TemplateDocumentTest, OnlyAWholeNameInAnyCaseNamesAPlaceholder) {
    EXPECT_EQ(TemplateDocument::placeholderNamed("TITLE", placeholders)->id, "title");
    // Spotify URL has no value and is found all the same: naming a placeholder does not depend on
    // its value.
    EXPECT_EQ(TemplateDocument::placeholderNamed("spotify url", placeholders)->id, "spotifyURL");
    EXPECT_FALSE(TemplateDocument::placeholderNamed("Titl", placeholders));
    EXPECT_FALSE(TemplateDocument::placeholderNamed("", placeholders));
}

} // namespace
} // namespace orvell
