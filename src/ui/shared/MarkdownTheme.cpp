/*
 * Builds two style sheets for Qt's rich text by multiplying fixed scales with the measured size of
 * a base font. Font sizes are written in points and spacing mostly in pixels, each through a small
 * local formatter. The results are plain strings with the numbers, and in gitHub also the colours,
 * already worked out, so a change of font or palette needs a new call.
 */
#include "ui/shared/MarkdownTheme.h"

#include <QColor>
#include <QFontInfo>

namespace plintha {

QString MarkdownTheme::basicEnhanced(const QFont& base) {
    // A font set in pixels reports a point size of -1, which would give negative sizes; 10 points
    // stand in for it.
    const double points = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    // QFontInfo gives the pixel size of the font actually in use, even if `base` was set in
    // points.
    const double pixels = QFontInfo(base).pixelSize();
    // For a base of 10 points, pt(1.7) gives "17.00pt"; for 16 pixels, px(0.45) below gives
    // "7.2px".
    const auto pt = [points](double scale) { return QString::number(points * scale, 'f', 2) + "pt"; };
    const auto px = [pixels](double scale) { return QString::number(pixels * scale, 'f', 1) + "px"; };

    QString css;
    // The scales are indexed from 0, hence level - 1. The first arg fills %1 with the level, and
    // the second fills %2 to %4 in one go. With 10 points and 16 pixels, level 2 becomes 17.00pt
    // with margins of 24.0px above and 16.0px below.
    for (int level = 1; level <= 6; ++level) {
        css += QString("h%1 { font-size: %2; font-weight: 600; margin-top: %3; margin-bottom: %4; }\n")
                   .arg(level)
                   .arg(pt(headingScales[level - 1]), px(1.5), px(1));
    }
    css += QString("code { font-family: monospace; font-size: %1; }\n").arg(pt(0.94));
    css += QString("p { line-height: 115%; margin-top: 0; margin-bottom: %1; }\n").arg(px(1));
    css += QString("li { margin-bottom: %1; }\n").arg(px(0.45));
    css +=
        QString("blockquote { font-style: italic; margin-left: %1; margin-right: %2; }\n").arg(px(2), px(1));
    css += QString("pre { font-family: monospace; font-size: %1; line-height: 115%; margin-left: %2; "
                   "margin-top: 0; margin-bottom: %3; }\n")
               .arg(pt(0.94), px(1), px(1));
    css += QString("table { margin-top: 0; margin-bottom: %1; }\n").arg(px(1));
    css += QString("th { font-weight: 600; }\n");
    // A placeholder that occurs twice is filled in both places, so one value serves left and right
    // and the other top and bottom.
    css += QString("th, td { padding-left: %1; padding-right: %1; padding-top: %2; padding-bottom: %2; }\n")
               .arg(px(0.72), px(0.35));
    css += QString("hr { margin-top: %1; margin-bottom: %1; }\n").arg(px(2));
    return css;
}

// Works like basicEnhanced but also derives its greys from the palette, so they suit light and
// dark themes alike.
QString MarkdownTheme::gitHub(const QFont& base, const QPalette& palette) {
    const double points = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    const double pixels = QFontInfo(base).pixelSize();
    const auto pt = [points](double scale) { return QString::number(points * scale, 'f', 2) + "pt"; };
    const auto px = [pixels](double scale) { return QString::number(pixels * scale, 'f', 1) + "px"; };
    // Mixes the text colour into the background channel by channel: 0 gives the background, 1 the
    // text. Black on white with a share of 0.06 gives 255 - 15.3, cut to 239, so "#efefef"; with
    // 0.6 it gives 102, so "#666666". The result is an opaque colour, written as "#rrggbb".
    const auto blend = [&palette](double textShare) {
        const auto text = palette.color(QPalette::Text);
        const auto ground = palette.color(QPalette::Base);
        const auto mix = [textShare](int a, int b) { return static_cast<int>(b + (a - b) * textShare); };
        return QColor(mix(text.red(), ground.red()), mix(text.green(), ground.green()),
                      mix(text.blue(), ground.blue()))
            .name();
    };
    // The three shares run from strong to faint: text that steps back, the ground behind code, and
    // the lines of tables and rules.
    const auto secondary = blend(0.6);
    const auto tint = blend(0.06);
    const auto rule = blend(0.18);

    QString css;
    for (int level = 1; level <= 6; ++level) {
        css += QString("h%1 { font-size: %2; font-weight: 600; margin-top: %3; margin-bottom: %4; }\n")
                   .arg(level)
                   .arg(pt(gitHubHeadingScales[level - 1]), px(1.5), px(1));
    }
    // Adds a colour to the sixth level only; the size and margins from the loop still hold.
    css += QString("h6 { color: %1; }\n").arg(secondary);
    css += QString("p { line-height: 150%; margin-top: 0; margin-bottom: %1; }\n").arg(px(1));
    css += QString("blockquote { color: %1; margin-left: %2; margin-right: 0; margin-top: 0; "
                   "margin-bottom: %3; }\n")
               .arg(secondary, px(1), px(1));
    css += QString("code { font-family: monospace; font-size: %1; background-color: %2; }\n")
               .arg(pt(0.85), tint);
    css += QString("pre { font-family: monospace; font-size: %1; line-height: 145%; background-color: %2; "
                   "margin-top: 0; margin-bottom: %3; }\n")
               .arg(pt(0.85), tint, px(1));
    css += QString("ul, ol { margin-top: 0; margin-bottom: %1; }\n").arg(px(1));
    css += QString("li { line-height: 150%; margin-top: %1; }\n").arg(px(0.25));
    // Each further "ul" in a selector stands for one more level of nesting, and the longer
    // selector wins over the shorter ones.
    css += "ul { list-style-type: disc; }\nul ul { list-style-type: circle; }\n"
           "ul ul ul { list-style-type: square; }\nol { list-style-type: decimal; }\n";
    css += QString("table { border-collapse: collapse; border-style: solid; border-width: 1px; border-color: "
                   "%1; margin-top: 0; margin-bottom: %2; }\n")
               .arg(rule, px(1));
    css += QString("th { font-weight: 600; }\n");
    // Cell padding and borders are fixed pixel counts and do not grow with the font, unlike the
    // margins around them.
    css += QString("th, td { border-style: solid; border-width: 1px; border-color: %1; padding-left: 13px; "
                   "padding-right: 13px; padding-top: 6px; padding-bottom: 6px; }\n")
               .arg(rule);
    css += QString("hr { height: %1; background-color: %2; border-width: 0; margin-top: %3; margin-bottom: "
                   "%3; }\n")
               .arg(px(0.25), rule, px(1.5));
    return css;
}

} // namespace plintha
