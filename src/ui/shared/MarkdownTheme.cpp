#include "ui/shared/MarkdownTheme.h"

#include <QFontInfo>

namespace plintha {

QString MarkdownTheme::basicEnhanced(const QFont& base) {
    const double points = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    const double pixels = QFontInfo(base).pixelSize();
    const auto pt = [points](double scale) { return QString::number(points * scale, 'f', 2) + "pt"; };
    const auto px = [pixels](double scale) { return QString::number(pixels * scale, 'f', 1) + "px"; };

    QString css;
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
    css += QString("th, td { padding-left: %1; padding-right: %1; padding-top: %2; padding-bottom: %2; }\n")
               .arg(px(0.72), px(0.35));
    css += QString("hr { margin-top: %1; margin-bottom: %1; }\n").arg(px(2));
    return css;
}

} // namespace plintha
