#include "ui/shared/PlainTextLabel.h"

namespace plintha {

PlainTextLabel::PlainTextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

} // namespace plintha
