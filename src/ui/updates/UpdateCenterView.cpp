/*
 * Builds the update panel and keeps its title, banner and button in step with one stored
 * availability. setAvailability() replaces that value, passes it to the banner and calls render(),
 * which derives the texts and the button's state from it. A click derives the action from the same
 * value, so label and effect agree. following() wires the panel to a controller instead of leaving
 * the updates to the host.
 */
#include "ui/updates/UpdateCenterView.h"

#include "core/updates/UpdateTexts.h"
#include "ui/shared/PlainTextLabel.h"
#include "ui/updates/TollvaneUIResources.h"
#include "ui/updates/UpdateStatusBanner.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvell {

UpdateCenterView::UpdateCenterView(UpdateAvailability availability, TollvaneUIConfiguration configuration,
                                   std::function<void()> checkForUpdates, QWidget* parent)
    : QWidget(parent), availability_(std::move(availability)), configuration_(std::move(configuration)),
      checkForUpdates_(std::move(checkForUpdates)), title_(new QLabel(this)),
      banner_(new UpdateStatusBanner(availability_, configuration_, this)), action_(new QPushButton(this)),
      actionReason_(new plintha::PlainTextLabel({}, this)) {
    TollvaneUIResources::ensureLoaded();
    title_->setObjectName("centerTitle");
    auto font = title_->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    action_->setObjectName("centerAction");
    connect(action_, &QPushButton::clicked, this, [this] {
        // The action is worked out at the time of the click, so the single connection serves every
        // later availability.
        switch (updateCenterContent(availability_).action) {
        case UpdateCenterAction::showUpdate:
            configuration_.actions.showUpdate();
            break;
        case UpdateCenterAction::checkForUpdates:
            checkForUpdates_();
            break;
        case UpdateCenterAction::none:
            break;
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addWidget(title_, 0, Qt::AlignLeading);
    layout->addWidget(banner_);
    layout->addWidget(action_, 0, Qt::AlignLeading);
    actionReason_->setObjectName("centerActionReason");
    actionReason_->setWordWrap(true);
    actionReason_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(actionReason_);
    layout->addStretch();
    render();
}

void UpdateCenterView::addActionBelow(QWidget* widget) {
    // The cast relies on the constructor having installed a QVBoxLayout; a change of layout type
    // there must be made here too.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The column starts as title 0, banner 1, button 2, reason 3, stretch 4, so the widget goes in
    // at 4, before the stretch. A second call also inserts at 4 and lands above the first one's
    // widget.
    column->insertWidget(column->indexOf(actionReason_) + 1, widget, 0, Qt::AlignLeading);
}

void UpdateCenterView::setAvailability(UpdateAvailability availability) {
    availability_ = std::move(availability);
    banner_->setAvailability(availability_);
    render();
}

void UpdateCenterView::render() {
    const auto content = updateCenterContent(availability_);
    title_->setText(QString::fromStdString(content.title));
    action_->setVisible(content.action != UpdateCenterAction::none);
    action_->setText(QString::fromStdString(content.actionText));
    // A reason for being disabled greys the button out and shows the explanation under it; without
    // a reason the label is hidden and emptied.
    action_->setEnabled(!content.disabledReason);
    actionReason_->setVisible(content.disabledReason.has_value());
    actionReason_->setText(QString::fromStdString(content.disabledReason.value_or("")));
}

UpdateCenterView* UpdateCenterView::following(const std::shared_ptr<TollvaneController>& controller,
                                              TollvaneUIConfiguration configuration, QWidget* parent) {
    // Both callbacks hold the controller weakly, so the panel does not keep it alive; once it is
    // gone, a click or a notification does nothing.
    auto* view = new UpdateCenterView(
        controller->state().updates, std::move(configuration),
        [weak = std::weak_ptr(controller)] {
            if (const auto live = weak.lock()) live->checkForUpdates();
        },
        parent);
    view->observation_ = controller->observe([view, weak = std::weak_ptr(controller)] {
        // Comparing first avoids a needless render when the controller reports a change that
        // leaves the availability as it was.
        if (const auto live = weak.lock(); live && live->state().updates != view->availability_)
            view->setAvailability(live->state().updates);
    });
    return view;
}

} // namespace orvell
