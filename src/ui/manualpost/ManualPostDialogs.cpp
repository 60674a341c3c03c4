/*
 * Opens the manual post dialogs, at most one of each kind, and keeps the Dock icon in step with
 * them. client() passes requests to the main queue, where show() replaces the open dialog of that
 * kind. An open dialog is owned by its slot; once closed, it deletes itself through the event
 * loop.
 */
#include "ui/manualpost/ManualPostDialogs.h"

#include "core/lifecycle/DockIcon.h"
#include "platform/concurrency/MainQueue.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>

namespace orvell {

namespace {

void updateDockIcon() {
    const auto windows = QApplication::topLevelWidgets();
    const bool anyVisible = std::any_of(windows.begin(), windows.end(),
                                        [](const QWidget* window) { return window->isVisible(); });
    if (anyVisible) {
        DockIcon::show();
    } else {
        DockIcon::hide();
    }
}

} // namespace

template <class Dialog>
void ManualPostDialogs::show(std::unique_ptr<Dialog>& slot, const TrackWithContext& track) {
    // The slot is emptied before close(), so the old dialog's callback leaves it alone and only
    // schedules its own deletion.
    if (auto* open = slot.release()) open->close();
    // Comes after the close, which may have hidden the icon.
    DockIcon::show();
    auto dialog = std::make_unique<Dialog>(typename Dialog::State{.track = track}, nullptr);
    auto* window = dialog.get();
    // Closing releases this dialog only: a newer one of its kind may already be in the slot.
    dialog->setOnClosed([&slot, window] {
        // release() rather than reset(), because the dialog is still running its own close code;
        // deleteLater() destroys it afterwards.
        if (slot.get() == window) slot.release();
        window->deleteLater();
        updateDockIcon();
    });
    slot = std::move(dialog);
    window->show();
    if (const auto* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->raise();
    window->activateWindow();
}

void ManualPostDialogs::showActivityPub(const TrackWithContext& track) {
    show(activityPub_, track);
}

void ManualPostDialogs::showBluesky(const TrackWithContext& track) {
    show(bluesky_, track);
}

void ManualPostDialogs::closeAll() {
    activityPub_.reset();
    bluesky_.reset();
}

bool ManualPostDialogs::anyVisible() const {
    return (activityPub_ && activityPub_->isVisible()) || (bluesky_ && bluesky_->isVisible());
}

ManualPostDialogClient ManualPostDialogs::client() {
    return {
        .openActivityPubPostDialog =
            [this](const TrackWithContext& track) {
                // Widgets belong to the main thread. The track is copied into the task, while this
                // object must outlive it.
                platform::MainQueue::shared().post([this, track] { showActivityPub(track); });
            },
        .openBlueskyPostDialog =
            [this](const TrackWithContext& track) {
                platform::MainQueue::shared().post([this, track] { showBluesky(track); });
            },
    };
}

} // namespace orvell
