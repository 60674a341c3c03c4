/*
 * Draws the tray menu and the tray icon into images for a screenshot catalogue. The menu comes
 * from a real tray over a real store, with the services behind it replaced by fixed answers, so a
 * picture depends on the update status passed in and not on the machine's data. The icons need
 * neither store nor tray and are painted onto one sheet.
 */
#include "ui/menubar/testing/MenuBarScreenshots.h"

#include "core/persistence/RecognitionPersistence.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "ui/menubar/MenuBarIcon.h"
#include "ui/menubar/MenuBarTray.h"

#include <QAction>
#include <QApplication>
#include <QPainter>

#include <functional>

namespace orvell::testing {
namespace {

using Callback = platform::StoreObservation::Callback;

// The tray's menu while listening, with one failing channel and the update section in `status`.
QImage trayMenu(MenuBarUpdateStatus status) {
    // A build that checks for updates and ships release notes.
    status.canCheck = true;
    // Both flags are set before the update client copies `status`, so the store is given the same
    // value that the wait below compares it with.
    status.hasReleaseNotes = true;
    // Declared before the store and the tray, so the replaced dependencies are in place when these
    // are built and outlive them both.
    platform::DependencyScope dependencies{[&](platform::DependencyValues& values) {
        auto persistence = RecognitionPersistenceKey::testValue();
        persistence.fetchRecentListensWithContext = [](std::int64_t) {
            return std::vector<TrackWithContext>{};
        };
        // An empty list of listens keeps the recent tracks out of the picture.
        values.set<RecognitionPersistenceKey>(persistence);
        values.set<platform::ClockKey>(platform::ClockKey::liveValue());
        // Here and in the clients below, `observe` drops its callback and returns an empty
        // observation: no change is ever announced, and the first answers stay valid while the
        // menu is drawn.
        values.set<MusicRecognitionServiceClientKey>(MusicRecognitionServiceClient{
            .status = [] { return MusicRecognitionStatus{.isListening = true}; },
            .observe = [](Callback) { return platform::StoreObservation(); },
            .start = [] {},
            .stop = [] {},
            .recognizeNow = [] {},
        });
        values.set<ChannelHealthServiceClientKey>(ChannelHealthServiceClient{
            .brokenInstances = [] { return std::set<ChannelInstanceID>{{"lastfm"}}; },
            .observe = [](Callback) { return platform::StoreObservation(); },
            .lastErrors = {},
        });
        values.set<TollvaneControllerClientKey>(TollvaneControllerClient{
            .updateStatus = [status] { return status; },
            .observe = [](Callback) { return platform::StoreObservation(); },
            .checkForUpdates = [] {},
            .showReleaseNotes = [] {},
        });
        values.set<GlobalShortcutClientKey>(GlobalShortcutClient{
            .shortcut = [](const std::string&) { return std::optional<std::string>("Ctrl+Shift+R"); },
            .observe = [](Callback) { return platform::StoreObservation(); },
        });
    }};
    platform::Store<MenuBarFeature> store(MenuBarFeature::State{});
    MenuBarTray tray(store);
    // The store starts from an empty state, so the menu is drawn only after both the update status
    // and the broken channel have arrived.
    plintha::processEventsUntil(
        [&] { return store.state().updateStatus == status && !store.state().brokenInstances.empty(); });
    tray.render();
    auto& menu = tray.menu();
    // `popup` returns at once, where `exec` would block until the menu is closed. Processing
    // events then lets the shown menu settle before it is grabbed.
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    auto image = menu.grab().toImage();
    menu.hide();
    return image;
}

// The icon at the sizes panels use, each on a light and on a dark panel, with the warning emblem
// in the lower row.
QImage trayIcons() {
    const std::vector<MenuBarIconState> states{MenuBarIconState::off, MenuBarIconState::listening,
                                               MenuBarIconState::recognizing, MenuBarIconState::degraded};
    const int cell = 56;
    // Four states on two panels give 8 columns of 56 pixels, 448 in all, and two rows give 112.
    // The new image's pixels are undefined, but the loops fill all 16 boxes.
    QImage image(cell * static_cast<int>(states.size()) * 2, cell * 2, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int dark = 0; dark < 2; ++dark) {
        const QColor panel = dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xF2, 0xF2, 0xF2);
        const QColor ink = dark ? Qt::white : Qt::black;
        for (int warned = 0; warned < 2; ++warned) {
            for (std::size_t index = 0; index < states.size(); ++index) {
                // Light panels take the left half and dark ones the right. Index 2 on a dark panel
                // with the emblem lands at x = (4 + 2) * 56 = 336, y = 56.
                const QRect box((dark * static_cast<int>(states.size()) + static_cast<int>(index)) * cell,
                                warned * cell, cell, cell);
                painter.fillRect(box, panel);
                const auto icon = menuBarIcon(states[index], ink, warned == 1);
                // A margin of 12 on each side leaves 56 - 24 = 32 pixels, the size of the pixmap,
                // so it is drawn unscaled.
                painter.drawPixmap(box.adjusted(12, 12, -12, -12), icon.pixmap(32, 32));
            }
        }
    }
    return image;
}

} // namespace

// Only closures are registered; each picture is drawn when its closure is called.
void addMenuBarScreenshots(plintha::ScreenshotCatalog& catalog) {
    catalog.add("menubar-menu-update-installable",
                [] { return trayMenu(MenuBarUpdateStatus::installable("2.5")); });
    catalog.add("menubar-menu-update-checking",
                [] { return trayMenu({MenuBarUpdateStatus::Kind::checking}); });
    catalog.add("menubar-menu-update-failed", [] { return trayMenu({MenuBarUpdateStatus::Kind::failed}); });
    catalog.add("menubar-icons", [] { return trayIcons(); });
}

} // namespace orvell::testing
