/*
 * Keeps a button enabled only while its controller is alive and has release notes loaded; observed
 * changes run render() again, and a click calls the given function.
 */
#include "ui/updates/ReleaseNotesButton.h"

#include "platform/l10n/Localized.h"

namespace orvell {

ReleaseNotesButton::ReleaseNotesButton(const std::shared_ptr<TollvaneController>& controller,
                                       std::function<void()> showReleaseNotes, QWidget* parent)
    : QPushButton(QString::fromStdString(platform::localized(
                      "changelog.action.whatsNew", "What's New\u2026",
                      "Button in the About tab that opens the release notes of this version again.")),
                  parent),
      controller_(controller) {
    setObjectName("releaseNotesButton");
    connect(this, &QPushButton::clicked, this, [show = std::move(showReleaseNotes)] { show(); });
    observation_ = controller->observe([this] { render(); });
    // Sets the first enabled state without waiting for a change.
    render();
}

void ReleaseNotesButton::render() {
    // The button does not keep the controller alive; without one it renders as disabled.
    const auto controller = controller_.lock();
    setEnabled(controller && controller->changelogDocument().has_value());
}

} // namespace orvell
