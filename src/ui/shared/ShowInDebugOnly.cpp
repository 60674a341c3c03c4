#include "ui/shared/ShowInDebugOnly.h"

namespace plintha {

ShowInDebugOnly::ShowInDebugOnly(std::unique_ptr<QWidget> content, bool showsContent, QWidget* parent)
    : QWidget(parent), layout_(this), content_(content.get()), showsContent_(showsContent) {
    layout_.setContentsMargins(0, 0, 0, 0);
    // The layout hands the content to this view, which owns it from here on.
    layout_.addWidget(content.release());
    if (!showsContent_) {
        content_->setVisible(false);
        // Hidden, the view leaves no gap in a layout either.
        setVisible(false);
        setFixedSize(0, 0);
    }
}

QSize ShowInDebugOnly::sizeHint() const {
    return showsContent_ ? QWidget::sizeHint() : QSize(0, 0);
}

QSize ShowInDebugOnly::minimumSizeHint() const {
    return showsContent_ ? QWidget::minimumSizeHint() : QSize(0, 0);
}

} // namespace plintha
