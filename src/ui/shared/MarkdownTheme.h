#pragma once

#include <QFont>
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

    // The heading sizes by level, 1 to 6, relative to the base font.
    static constexpr double headingScales[6] = {2, 1.7, 1.17, 1, 0.83, 0.67};
};

} // namespace plintha
