/*
 * Keeps text literal in two ways: labels fix their format, tooltips escape the text into rich
 * text.
 */
#include "ui/shared/PlainTextLabel.h"

#include <QTextDocument>

namespace plintha {

PlainTextLabel::PlainTextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

QString plainTextToolTip(const QString& text) {
    // Converting empty text would yield an empty paragraph, and so a tooltip that is no longer
    // empty.
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace plintha
