#pragma once

#include "core/features/changelogwindow/ChangelogWindowFeature.h"
#include "core/updates/ChangelogDocument.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"

#include <QDialog>
#include <QIcon>

#include <functional>
#include <optional>
#include <string>

namespace orvell {

class ChangelogWindowContent;

// The release-notes window: the application icon beside a panel with the header, the notes and a
// footer with the link to the full history and "Mark as read" (Return). It renders its feature's
// state; a successful mark closes it.
class ChangelogWindow : public QDialog {
public:
    static constexpr int width = 650;
    static constexpr int height = 600;

    ChangelogWindow(const QString& appName, const QString& appVersion, const QIcon& appIcon,
                    const ChangelogDocument& document, std::optional<std::string> fullReleaseNotesURL,
                    ChangelogWindowFeature::MarkAsRead markAsRead);

    // Puts the window on screen (again) with no old failure and brings it to the front.
    void present();

    const ChangelogWindowPresentation& presentation() const { return store_.state().presentation; }

    // Called however the window closes: its close button, Escape or a successful "Mark as read".
    void onClosed(std::function<void()> closed) { closed_ = std::move(closed); }

private:
    void render();

    platform::Store<ChangelogWindowFeature> store_;
    ChangelogWindowContent* content_;
    platform::StoreObservation observation_;
    std::function<void()> closed_ = [] {};
};

} // namespace orvell
