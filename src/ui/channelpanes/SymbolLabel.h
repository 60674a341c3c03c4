#pragma once

#include "ui/shared/Symbol.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>

namespace orvell {

// A symbol as tall as the text beside it, e.g. the check mark before "Connected as".
inline QLabel* makeSymbolLabel(const QString& systemName, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(
        QPixmap::fromImage(plintha::Symbol::render(systemName, label->fontMetrics().height(), color)));
    return label;
}

} // namespace orvell
