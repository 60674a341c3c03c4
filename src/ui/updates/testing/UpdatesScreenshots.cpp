/*
 * Registers named pictures of the update screens in a screenshot catalog. Each entry is a callable
 * that builds its widgets afresh, brings them into one state, shows them and returns the image.
 * Most states are passed in directly as values; those of "Mark as read" are reached by pressing
 * the key and waiting, and the loaded "What's New" button by letting a controller read a notes
 * file. Nothing here needs a network or the user's own settings.
 */
#include "ui/updates/testing/UpdatesScreenshots.h"

#include "core/updates/ChangelogDocument.h"
#include "core/updates/ChangelogStore.h"
#include "core/updates/TollvaneController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/MainQueueObservations.h"
#include "ui/updates/ChangelogView.h"
#include "ui/updates/ChangelogWindow.h"
#include "ui/updates/ReleaseNotesButton.h"
#include "ui/updates/UpdateCenterView.h"
#include "ui/updates/UpdaterWindow.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <stop_token>

namespace orvell::testing {
namespace {

using namespace std::chrono;

// Uses headings, bullets, bold text, a numbered list and a quotation, so that one picture shows
// how each of them is styled.
constexpr const char* releaseNotes = R"(## Recognition

- Songs are recognised about a second sooner after the music starts.
- A track that plays on is no longer listed twice.

## Channels

- **ListenBrainz**: listens made offline are sent once the connection is back.
- **Mastodon**: a post repeated within an hour is left out.

## Fixes

1. The menu no longer shows an empty artwork square.
2. Exports keep the album artist.

> Thanks to everyone who reported problems!
)";

// Drawn in code, so the pictures need no image file. The pixmap is filled with transparency first
// because a new one has undefined contents. The square leaves 8 pixels on every side: 128 - 2 * 8
// = 112.
QIcon appIcon() {
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xE8, 0x6A, 0x2C));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(8, 8, 112, 112, 26, 26);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(64, 64), 26, 26);
    return QIcon(pixmap);
}

// Events are processed between showing and grabbing so that layout and other pending work is done
// before the image is taken. The image is a copy and stays valid after the widget is gone.
QImage grab(QWidget& widget) {
    widget.show();
    QApplication::processEvents();
    return widget.grab().toImage();
}

// The window after "Mark as read" was pressed, once `settled` holds for what it shows.
QImage marked(ChangelogWindowFeature::MarkAsRead markAsRead,
              const std::function<bool(const ChangelogWindowPresentation&)>& settled) {
    const ChangelogDocument document{"f682d75d", "What's New", releaseNotes, std::string(64, '0')};
    ChangelogWindow window("Orvell", "2.4", appIcon(), document, std::nullopt, std::move(markAsRead));
    window.present();
    // Return stands for pressing "Mark as read", which starts the `markAsRead` given above.
    QTest::keyClick(&window, Qt::Key_Return);
    // Keeps the event loop running for up to 5000 ms. A timeout throws, because a picture of the
    // wrong state would otherwise pass as a good one.
    if (!QTest::qWaitFor([&] { return settled(window.presentation()); }, 5000))
        throw std::runtime_error("the release-notes window did not settle after \"Mark as read\"");
    return grab(window);
}

// The About tab's update section: the centre and "What's New…", with the release notes loaded or
// before they are.
QImage aboutSection(bool notesLoaded) {
    // The folder and the notes in it are deleted when this function returns, so the image has to
    // be taken before that.
    const QTemporaryDir folder;
    const std::filesystem::path notes = folder.filePath("Changelog-Production.md").toStdString();
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the controller reads it.
    std::ofstream(notes) << releaseNotes;
    TollvaneConfiguration configuration{.app = {"Orvell", "co.tavrin.Orvell", "2.4", "240"}};
    configuration.changelog = ChangelogConfiguration{notes, "f682d75d", "What's New", std::nullopt, false};
    // Kept in memory, so no version read on this machine affects the picture and nothing is
    // written to its settings.
    const auto defaults = platform::UserDefaults::inMemory();
    // No update service is passed. The controller serves the release notes only; the view below
    // gets its availability as a plain value.
    const auto controller = std::make_shared<TollvaneController>(
        configuration, TollvaneState::initial(), nullptr,
        std::make_shared<UserDefaultsChangelogStore>(defaults, UserDefaultsChangelogStore::defaultKey),
        std::make_shared<UserDefaultsLegacyChangelogSource>(defaults), AccessDiagnostics::none());
    // This is the step that loads the notes. Leaving it out gives the button as it looks before
    // they are there.
    if (notesLoaded) controller->evaluateChangelog(LaunchContext::backgroundAutomation);
    UpdateCenterView view(UpdateAvailability::upToDate(std::chrono::system_clock::now()),
                          {.appName = "Orvell"}, [] {});
    view.addActionBelow(new ReleaseNotesButton(controller, [] {}));
    // The size hint is asked for after the button was added, so the height has room for it.
    view.resize(480, view.sizeHint().height());
    return grab(view);
}

// The same width of 480 for each state keeps the pictures comparable, while the height follows the
// content.
QImage centre(UpdateAvailability availability) {
    UpdateCenterView view(std::move(availability), {.appName = "Orvell"}, [] {});
    view.resize(480, view.sizeHint().height());
    return grab(view);
}

} // namespace

void addUpdatesScreenshots(plintha::ScreenshotCatalog& catalog) {
    catalog.add("updates-release-notes", [] {
        const ChangelogDocument document{"f682d75d", "What's New", releaseNotes, std::string(64, '0')};
        ChangelogWindow window("Orvell", "2.4", appIcon(), document, "https://tavrin.co/orvell/changes",
                               [](std::stop_token) {});
        return grab(window);
    });
    catalog.add("updates-release-notes-marking", [] {
        // The action blocks until it is asked to stop, which holds the window in its acknowledging
        // state while the picture is taken.
        return marked([](std::stop_token stop) { platform::MainQueueObservations::waitForStop(stop); },
                      [](const ChangelogWindowPresentation& shown) { return shown.isAcknowledging; });
    });
    catalog.add("updates-release-notes-mark-failed", [] {
        // The exception stands for settings that cannot be written; the window turns it into
        // `acknowledgementFailed`, which the wait looks for.
        return marked([](std::stop_token) { throw std::runtime_error("read-only settings"); },
                      [](const ChangelogWindowPresentation& shown) { return shown.acknowledgementFailed; });
    });
    catalog.add("updates-changelog-view-scrolled-to-end", [] {
        const ChangelogDocument document{"f682d75d", "What's New", releaseNotes, std::string(64, '0')};
        ChangelogView view(document, [] {});
        view.resize(480, 360);
        view.show();
        // The scroll bar knows its maximum only once the text is laid out. Without this step
        // `maximum()` could still be 0 and the picture would show the top.
        QApplication::processEvents();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        return grab(view);
    });
    catalog.add("updates-about-whats-new", [] { return aboutSection(true); });
    catalog.add("updates-about-whats-new-before-notes-load", [] { return aboutSection(false); });
    const UpdateRelease release{
        .id = {"250|u"}, .version = "250", .displayVersion = "2.5", .isCompatible = true};
    // The release is captured by value, so the entry does not depend on a local variable of this
    // function.
    catalog.add("updates-centre-installable",
                [release] { return centre(UpdateAvailability::installable(release)); });
    // Two hours back, so the picture shows a check made earlier and not one made just now.
    catalog.add("updates-centre-up-to-date",
                [] { return centre(UpdateAvailability::upToDate(system_clock::now() - 2h)); });
    catalog.add("updates-centre-checking",
                [] { return centre(UpdateAvailability::checking(UpdateCheckOrigin::userInitiated)); });
    catalog.add("updates-centre-failed",
                [] { return centre(UpdateAvailability::failed(UpdateCheckFailure::unavailable)); });
    catalog.add("updates-centre-disabled", [] { return centre(UpdateAvailability::disabled()); });
    // A feed states the format of its notes; without a statement they are HTML.
    const auto updaterWindow = [](std::string notes, std::optional<std::string> format) {
        // The window lives only for this call, so its dialog is grabbed before returning. The
        // reply callback is empty because nobody answers the dialog.
        UpdaterWindow window("Orvell", "2.4");
        window.showUpdateFound({.versionString = "250",
                                .displayVersionString = "2.5",
                                .itemDescription = std::move(notes),
                                .itemDescriptionFormat = std::move(format),
                                .fileURL = "https://example.com/orvell-2.5.tar.gz"},
                               {.userInitiated = true}, [](platform::UserDriver::Choice) {});
        return grab(*window.dialog());
    };
    catalog.add("updates-updater-window",
                [updaterWindow] { return updaterWindow(releaseNotes, "markdown"); });
    // No format is given, so this entry shows the HTML default, next to the Markdown entry above.
    catalog.add("updates-updater-window-html", [updaterWindow] {
        return updaterWindow("<h2>Recognition</h2><ul><li>Songs are recognised <b>sooner</b>.</li>"
                             "<li>A track that plays on is listed once.</li></ul>",
                             std::nullopt);
    });
}

} // namespace orvell::testing
