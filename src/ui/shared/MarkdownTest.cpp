/*
 * Checks Markdown at two levels: the HTML string that Markdown returns, and the QTextDocument that
 * MarkdownView builds from it. The view tests share a fixture that walks the document's blocks and
 * fragments, so they see the formats Qt really applied rather than the style sheet's text. The
 * string tests need no application object.
 */
#include "ui/shared/Markdown.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/desktop/UrlOpener.h"
#include "ui/shared/MarkdownView.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

namespace plintha {
namespace {

using testing::HasSubstr;
using testing::Not;

// Each test gets its own application and an empty view, which it fills through setMarkdown.
class MarkdownViewTest : public testing::Test {
protected:
    struct Anchor {
        QString text;
        QString href;
    };

    // Collects the links in document order. A fragment is a run of text in one format, so a link
    // with mixed formatting, such as a partly bold one, would give several entries.
    std::vector<Anchor> anchors() const {
        std::vector<Anchor> anchors;
        for (auto block = view.document()->begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const auto format = fragment.fragment().charFormat();
                if (format.isAnchor()) {
                    anchors.push_back({fragment.fragment().text(), format.anchorHref()});
                }
            }
        }
        return anchors;
    }

    // Finds the first block whose whole text equals `text`; part of a block does not match. With
    // no match it records a failure and returns an invalid block, so the test carries on and its
    // later expectations may fail as well.
    QTextBlock blockWithText(const QString& text) const {
        for (auto block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.text() == text) {
                return block;
            }
        }
        ADD_FAILURE() << "no block " << text.toStdString();
        return {};
    }

    // Declared before the view because a widget needs a running application, and destroyed after
    // it for the same reason.
    QtTestApplication application;
    MarkdownView view;
};

TEST_F(MarkdownViewTest, RendersHeadingsInTheThemeSizes) {
    view.setMarkdown("# Channels\n\nSome text.\n\n## Last.fm\n\nMore.");

    const auto base = view.font().pointSizeF();
    const auto title = blockWithText("Channels");
    EXPECT_EQ(title.blockFormat().headingLevel(), 1);
    // The style sheet carries sizes rounded to two decimals, so they are compared with a small
    // tolerance.
    EXPECT_NEAR(title.charFormat().fontPointSize(), 2 * base, 0.05);
    EXPECT_EQ(title.charFormat().fontWeight(), QFont::DemiBold);
    const auto subtitle = blockWithText("Last.fm");
    EXPECT_EQ(subtitle.blockFormat().headingLevel(), 2);
    EXPECT_NEAR(subtitle.charFormat().fontPointSize(), 1.7 * base, 0.05);
    // Level 0 is what Qt reports for a block that is not a heading.
    EXPECT_EQ(blockWithText("Some text.").blockFormat().headingLevel(), 0);
}

TEST_F(MarkdownViewTest, RendersLinksAndOpensThemWithTheDesktop) {
    std::vector<std::string> opened;
    // The opener is looked up when a link is activated, not when the view is built, so replacing
    // it here still affects the fixture's view. The scope has to last until the signal below has
    // been sent.
    platform::DependencyScope scope([&opened](platform::DependencyValues& values) {
        values.set<UrlOpenerKey>([&opened](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    });
    view.setMarkdown("See [the guide](https://example.org/guide?a=1) or https://example.org/auto.");

    const auto links = anchors();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].text, "the guide");
    EXPECT_EQ(links[0].href, "https://example.org/guide?a=1");
    // The second address is bare text in the Markdown and becomes a link through the autolink
    // extension.
    EXPECT_EQ(links[1].href, "https://example.org/auto");

    // Sends the signal a click would send, with no need to lay out the view or find the link's
    // position.
    emit view.anchorClicked(QUrl(links[0].href));
    EXPECT_THAT(opened, testing::ElementsAre("https://example.org/guide?a=1"));
}

TEST_F(MarkdownViewTest, ResolvesRelativeTargetsAgainstTheirBases) {
    // The slash at the end of the base matters: without it "docs" would count as a file name and
    // be replaced by "guide/start.html". The absolute target must come through unchanged.
    view.setMarkdown("[help](guide/start.html) [abs](https://other.org/x)",
                     QUrl("https://example.org/docs/"));

    const auto links = anchors();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].href, "https://example.org/docs/guide/start.html");
    EXPECT_EQ(links[1].href, "https://other.org/x");
}

TEST_F(MarkdownViewTest, TableHeaderIsSemiboldAndBodyIsNot) {
    view.setMarkdown("| Channel | Scrobbles |\n|---|---|\n| Last.fm | 3 |\n");

    const auto header = blockWithText("Channel");
    const auto body = blockWithText("Last.fm");
    EXPECT_EQ(header.charFormat().fontWeight(), QFont::DemiBold);
    EXPECT_EQ(body.charFormat().fontWeight(), QFont::Normal);
    // Qt keeps a table as a child frame of the root frame, so a document without frames would mean
    // the cells had become plain paragraphs.
    EXPECT_NE(view.document()->rootFrame()->childFrames().size(), 0);
}

// A text and the piece of markup that must not appear in its HTML.
struct UnsafeCase {
    std::string markdown;
    std::string absent;

    // Lets GoogleTest name the failing case by that piece instead of dumping the object's bytes.
    friend std::ostream& operator<<(std::ostream& stream, const UnsafeCase& example) {
        return stream << example.absent;
    }
};

class MarkdownUnsafe : public testing::TestWithParam<UnsafeCase> {};

TEST_P(MarkdownUnsafe, OutsideMarkupIsLeftOut) {
    EXPECT_THAT(Markdown::html(GetParam().markdown), Not(HasSubstr(GetParam().absent)));
}

// The cases cover a raw HTML block, raw inline HTML, a script link, and a target whose quote would
// end the attribute early if it were copied unescaped.
INSTANTIATE_TEST_SUITE_P(Texts, MarkdownUnsafe,
                         testing::Values(UnsafeCase{"<script>alert(1)</script>", "<script"},
                                         UnsafeCase{"Hello <b onclick=\"x()\">there</b>", "<b"},
                                         UnsafeCase{"[click](javascript:alert(1))", "javascript:"},
                                         UnsafeCase{"![x](<a\" onerror=\"x>)", "\" onerror"}));

TEST(Markdown, RendersTheGithubExtensions) {
    // One text exercises three extensions; the blank lines keep the paragraph, the list and the
    // table separate blocks.
    const auto html = Markdown::html("~~gone~~\n\n- [x] done\n\n| a |\n|---|\n| b |\n");
    EXPECT_THAT(html, HasSubstr("<del>gone</del>"));
    EXPECT_THAT(html, HasSubstr("type=\"checkbox\""));
    EXPECT_THAT(html, HasSubstr("<th>a</th>"));
}

} // namespace
} // namespace plintha
