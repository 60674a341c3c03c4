#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

namespace plintha {

// The look of rendered Markdown, as a style sheet for Qt's rich text. Sizes are given relative to
// the base font ("em" of the current text, "rem" of the base) and worked out here, since Qt's
// rich text takes only absolute lengths.
class MarkdownTheme {
public:
    MarkdownTheme() = delete;

    // Semibold headings of 2, 1.7, 1.17, 1, 0.83 and 0.67 times the base size; monospaced code at
    // 0.94; italic, indented quotes; semibold table headers and padded cells; spaced paragraphs,
    // list items and rules.
    static QString basicEnhanced(const QFont& base);

    // After GitHub's rendering of Markdown: semibold headings of 2, 1.5, 1.25, 1, 0.875 and 0.85
    // times the base size; paragraphs, lists, quotes, code blocks and tables a line apart; quotes
    // and markers in the secondary text colour; code on a faint tint at 0.85; bullets that change
    // with the nesting level (disc, circle, square), decimal numbers; ruled table cells padded 6
    // by 13 pixels with semibold headers; a thick thematic break.
    static QString gitHub(const QFont& base, const QPalette& palette);

    static constexpr double gitHubHeadingScales[6] = {2, 1.5, 1.25, 1, 0.875, 0.85};

    // The heading sizes by level, 1 to 6, relative to the base font.
    static constexpr double headingScales[6] = {2, 1.7, 1.17, 1, 0.83, 0.67};
};

} // namespace plintha
