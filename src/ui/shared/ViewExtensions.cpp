/*
 * Adjusts widgets in place for common layout needs, wraps one in a scroll area on request, and
 * runs an action the first time a widget is shown.
 */
#include "ui/shared/ViewExtensions.h"

#include <QEvent>
#include <QScrollArea>

namespace plintha {

namespace {

class OnAppearOnce final : public QObject {
public:
    explicit OnAppearOnce(std::function<void()> callback) : callback_(std::move(callback)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !performed_) {
            // Set before the call, so a callback that hides and shows the view again does not run
            // twice.
            performed_ = true;
            callback_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool performed_ = false;
    std::function<void()> callback_;
};

} // namespace

void fullWidth(QWidget& view) {
    view.setMinimumWidth(0);
    view.setSizePolicy(QSizePolicy::Expanding, view.sizePolicy().verticalPolicy());
    if (auto* label = qobject_cast<QLabel*>(&view)) {
        label->setAlignment(Qt::AlignCenter);
    }
}

void multilineText(QLabel& label) {
    label.setWordWrap(true);
    auto policy = label.sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    // The height of wrapped text depends on its width, and this tells the layout to ask for it.
    policy.setHeightForWidth(true);
    label.setSizePolicy(policy);
}

void fullWidthMultilineText(QLabel& label) {
    fullWidth(label);
    // Has to follow fullWidth(), which centres labels and would undo it.
    label.setAlignment(Qt::AlignLeading | Qt::AlignTop);
    multilineText(label);
}

std::unique_ptr<QWidget> embedInScrollView(std::unique_ptr<QWidget> view, bool shouldEmbed,
                                           Qt::Alignment alignment) {
    if (!shouldEmbed) {
        return view;
    }
    auto scrollArea = std::make_unique<QScrollArea>();
    scrollArea->setWidgetResizable(true);
    // With the content resized to the viewport and no horizontal bar, the content has to fit or
    // wrap within the width.
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setAlignment(alignment);
    // The scroll area owns the view from here on.
    scrollArea->setWidget(view.release());
    return scrollArea;
}

void onAppearOnce(QWidget& view, std::function<void()> action) {
    auto filter = std::make_unique<OnAppearOnce>(std::move(action));
    // The parent keeps the filter alive as long as the view, so release() below leaks nothing. A
    // view already visible triggers the action at its next show.
    filter->setParent(&view);
    view.installEventFilter(filter.release());
}

} // namespace plintha
