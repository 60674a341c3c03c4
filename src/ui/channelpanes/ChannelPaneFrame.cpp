/*
 * Assembles the common part of a configuration pane and keeps it in step with one channel instance
 * and the health service. setInstance stores the instance, moves the switch and shows or hides the
 * sections; refreshHealth then decides about the banner, and runs again whenever the service
 * reports a change. User clicks travel the other way, through the switch to the callback given to
 * onEnabledChanged. Nothing is reported or refreshed before the first setInstance.
 */
#include "ui/channelpanes/ChannelPaneFrame.h"

#include "platform/dependencies/DependencyValues.h"
#include "ui/shared/Hint.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

QWidget* makeHint(const std::string& markdown, QWidget* parent) {
    return new Hint(markdown, parent);
}

QLabel* makeErrorLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet("color: red;");
    label->hide();
    return label;
}

// An absent message both hides the label and clears its text. A message that is present but empty
// still shows the label, because only has_value decides.
void showError(QLabel* label, const std::optional<std::string>& message) {
    label->setVisible(message.has_value());
    label->setText(QString::fromStdString(message.value_or("")));
}

ChannelPaneFrame::ChannelPaneFrame(Texts texts, ChannelHealthBanner::Verify verify, QWidget* parent)
    : QWidget(parent), health_(platform::dependency<ChannelHealthServiceClientKey>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    title_ = new QLabel(texts.title, this);
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    title_->setContentsMargins(20, 12, 20, 8);
    layout->addWidget(title_);

    banner_ = new ChannelHealthBanner(std::move(verify), this);
    // The inset widget carries the margins around the banner. refreshHealth hides this parent
    // rather than the banner, so the margins disappear too and leave no gap under the title.
    auto* bannerInset = new QWidget(this);
    auto* bannerLayout = new QVBoxLayout(bannerInset);
    bannerLayout->setContentsMargins(20, 10, 20, 0);
    bannerLayout->addWidget(banner_);
    layout->addWidget(bannerInset);
    bannerInset->hide();

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    form_ = new QVBoxLayout(content);
    form_->setContentsMargins(20, 12, 20, 12);
    form_->setSpacing(12);

    auto* enableSection = new QGroupBox(content);
    auto* enableLayout = new QVBoxLayout(enableSection);
    enableSwitch_ = new QCheckBox(texts.enableLabel, enableSection);
    enableLayout->addWidget(enableSwitch_);
    if (!texts.hint.empty()) enableLayout->addWidget(makeHint(texts.hint, enableSection));
    form_->addWidget(enableSection);

    // The pane's own sections share this container, so a single setVisible call covers them,
    // including sections added later. The stretch comes after it in the form and so stays below
    // whatever addSection appends.
    sections_ = new QWidget(content);
    auto* sectionsLayout = new QVBoxLayout(sections_);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(12);
    form_->addWidget(sections_);
    form_->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // toggled also fires for changes made in code. The comparison drops a value the instance
    // already has, and nothing is reported while no instance is set.
    connect(enableSwitch_, &QCheckBox::toggled, this, [this](bool isOn) {
        if (!instance_ || instance_->isEnabled == isOn) return;
        if (enabledChanged_) enabledChanged_(isOn);
    });
    // The callback may run before an instance is known; refreshHealth then returns at once. The
    // handle is declared after health_, so it is destroyed first.
    healthObservation_ = health_.observe([this] { refreshHealth(); });
}

void ChannelPaneFrame::onEnabledChanged(std::function<void(bool)> changed) {
    enabledChanged_ = std::move(changed);
}

QGroupBox* ChannelPaneFrame::addSection(const QString& heading) {
    auto* section = new QGroupBox(heading, sections_);
    sections_->layout()->addWidget(section);
    return section;
}

void ChannelPaneFrame::setTitle(const QString& title) {
    title_->setText(title);
}

void ChannelPaneFrame::setInstance(const ChannelInstance& instance) {
    // Stored first, because refreshHealth looks up the health by this instance's id.
    instance_ = instance;
    {
        // Blocks toggled while the switch is set from the instance, so a value coming from outside
        // is not reported back as a user's edit.
        const QSignalBlocker blocker(enableSwitch_);
        enableSwitch_->setChecked(instance.isEnabled);
    }
    sections_->setVisible(instance.isEnabled);
    refreshHealth();
}

void ChannelPaneFrame::refreshHealth() {
    if (!instance_) return;
    const bool isBroken = health_.brokenInstances().contains(instance_->instanceID);
    banner_->parentWidget()->setVisible(isBroken);
    if (!isBroken) return;
    std::optional<std::string> lastError;
    // The service may leave this function unset; the banner then appears without an error line.
    if (health_.lastErrors) {
        // The map is held in a local so that the iterator found in it stays valid while the
        // message is copied.
        const auto errors = health_.lastErrors();
        if (const auto found = errors.find(instance_->instanceID); found != errors.end())
            lastError = found->second;
    }
    banner_->setErrorMessage(lastError);
}

} // namespace orvell
