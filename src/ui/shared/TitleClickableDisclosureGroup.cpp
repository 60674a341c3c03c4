/*
 * Puts a header row above a Markdown body and folds the body by hiding it. A click on the arrow
 * and a left-button release on the title both go through toggle() to setExpanded(). The body's
 * hidden flag is the only record of the state, and the arrow is set to match it.
 */
#include "ui/shared/TitleClickableDisclosureGroup.h"

#include "ui/shared/Markdown.h"

#include <QMouseEvent>

namespace plintha {

TitleClickableDisclosureGroup::TitleClickableDisclosureGroup(std::string_view title,
                                                             std::string_view mdContent, QWidget* parent)
    : QWidget(parent), layout_(this) {
    layout_.setContentsMargins(0, 0, 0, 0);
    layout_.addLayout(&headerLayout_);
    layout_.addWidget(&content_);

    indicator_.setAutoRaise(true);
    indicator_.setArrowType(Qt::RightArrow);
    connect(&indicator_, &QToolButton::clicked, this, [this] { toggle(); });
    headerLayout_.addWidget(&indicator_);

    // Markdown leaves raw HTML out, so the rendered title carries only its own markup.
    title_.setTextFormat(Qt::RichText);
    title_.setText(QString::fromStdString(Markdown::html(title)));
    title_.setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the title's mouse events are watched instead.
    title_.installEventFilter(this);
    headerLayout_.addWidget(&title_, 1);

    content_.setContentsMargins(12, 8, 0, 0);
    content_.setMarkdown(mdContent);
    content_.setHidden(true);
}

void TitleClickableDisclosureGroup::setExpanded(bool expanded) {
    // The flag read back by isExpanded() is this explicit one, so the state is right even while
    // the whole group is not on screen.
    content_.setHidden(!expanded);
    indicator_.setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
}

bool TitleClickableDisclosureGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &title_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        toggle();
        // The release ends here and does not reach the label; other events pass on.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace plintha
