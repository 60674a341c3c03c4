#pragma once

#include <QLabel>

namespace plintha {

// A label for text from outside (titles, names, server messages): always shown as plain text,
// so markup in it is shown as written and never interpreted.
class PlainTextLabel : public QLabel {
public:
    explicit PlainTextLabel(const QString& text = {}, QWidget* parent = nullptr);
};

// A tooltip for text from outside. Qt shows a tooltip that looks like markup as rich text, so the
// text is escaped and wrapped to be shown exactly as written.
QString plainTextToolTip(const QString& text);

} // namespace plintha
