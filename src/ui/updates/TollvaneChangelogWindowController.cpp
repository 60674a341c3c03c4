/*
 * Owns the release-notes window and connects it to the update controller. The first show() that
 * finds both a document and a changelog configuration builds the window; later calls present the
 * same one again. Closing it runs the did-close callback and leaves the window in place.
 */
#include "ui/updates/TollvaneChangelogWindowController.h"

#include "ui/shared/WindowFrameAutosave.h"
#include "ui/updates/ChangelogWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvell {

TollvaneChangelogWindowController::TollvaneChangelogWindowController(
    std::shared_ptr<TollvaneController> tollvane, QIcon appIcon, std::function<void()> onWillShow,
    std::function<void()> onDidClose, ScreenFrame visibleScreenFrame)
    : tollvane_(std::move(tollvane)), appIcon_(std::move(appIcon)), onWillShow_(std::move(onWillShow)),
      onDidClose_(std::move(onDidClose)), visibleScreenFrame_(std::move(visibleScreenFrame)) {}

// Defined here, where ChangelogWindow is a complete type, as the owning pointer needs to delete
// it.
TollvaneChangelogWindowController::~TollvaneChangelogWindowController() = default;

std::optional<QRect> TollvaneChangelogWindowController::primaryScreenFrame() {
    const auto* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

void TollvaneChangelogWindowController::show() {
    if (!window_) {
        const auto& document = tollvane_->changelogDocument();
        const auto& changelog = tollvane_->configuration().changelog;
        // Nothing to show yet: returns without calling onWillShow_, and a later call tries again.
        if (!document || !changelog) return;
        build(*document, *changelog);
    }
    onWillShow_();
    window_->present();
}

const ChangelogWindowPresentation* TollvaneChangelogWindowController::presentationForTesting() const {
    return window_ ? &window_->presentation() : nullptr;
}

bool TollvaneChangelogWindowController::isVisible() const {
    return window_ && window_->isVisible();
}

void TollvaneChangelogWindowController::build(const ChangelogDocument& document,
                                              const ChangelogConfiguration& changelog) {
    // The controller lives on the main queue; the mark waits for it there.
    auto markAsRead = ChangelogWindowFeature::onMainQueue([weak = std::weak_ptr(tollvane_)] {
        if (const auto controller = weak.lock()) controller->markChangelogRead();
    });
    const auto& app = tollvane_->configuration().app;
    window_ = std::make_unique<ChangelogWindow>(
        QString::fromStdString(app.name), QString::fromStdString(app.displayVersion), appIcon_, document,
        changelog.fullReleaseNotesURL, std::move(markAsRead));
    // Its top edge 100 points below the top of the available area, 200 points from its left edge;
    // a frame kept from an earlier run takes its place.
    if (const auto frame = visibleScreenFrame_()) window_->move(frame->left() + 200, frame->top() + 100);
    // Has to follow the move, or the default position would replace the kept frame.
    new WindowFrameAutosave(*window_, frameAutosaveName);
    window_->onClosed([this] { onDidClose_(); });
}

} // namespace orvell
