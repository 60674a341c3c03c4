/*
 * Connects the parts of the widget. A reload signal reaches the listener, passes the check of its
 * kind and makes the driver rebuild its timeline; the entries the driver delivers come back
 * through show() into the window. In the other direction, the size and place the user chooses go
 * from the window into the preferences, from which the next start reads them.
 */
#include "apps/orvell-widgets/WidgetProgram.h"

#include "apps/orvell-widgets/DesktopApplicationLink.h"

#include "core/widget/NowPlayingWidgetData.h"
#include "core/widget/SharedSuite.h"
#include "platform/concurrency/SystemClock.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/Log.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

namespace orvell {

namespace {

constexpr std::string_view category = "WidgetProgram";

} // namespace

WidgetProgram::WidgetProgram(std::optional<WidgetFamily> commandLineFamily)
    : preferences_(platform::UserDefaults::suite(plintha::AppDetails::idString())),
      link_(desktopApplicationLinkWays()),
      window_(preferences_.familyToShow(commandLineFamily),
              [this](const std::string& url) { return link_.open(url) != ApplicationLink::Outcome::failed; }),
      driver_(NowPlayingProvider(NowPlayingProvider::suiteData(sharedSuite), platform::DateGenerator::live()),
              std::make_shared<platform::SystemClock>(), platform::DateGenerator::live(),
              [this](const NowPlayingEntry& entry) {
                  // Queues show() for the thread the window lives in, whichever thread the driver
                  // calls from. The entry is copied because the call runs later, and Qt drops
                  // calls still queued when window_ is destroyed.
                  QMetaObject::invokeMethod(
                      &window_, [this, entry] { show(entry); }, Qt::QueuedConnection);
              }),
      listener_([this](const QString& kind) { reloadTimelines(kind.toStdString()); }) {
    window_.onFamilyChosen = [this](WidgetFamily family) { preferences_.setFamily(family); };
    window_.onMoved = [this](QPoint place) { preferences_.setPosition({place.x(), place.y()}); };
    // A size given on the command line is stored like a choice made in the window, so it also
    // becomes the default for later starts.
    if (commandLineFamily) preferences_.setFamily(*commandLineFamily);

    if (!listener_.listen()) {
        plintha::logWarning(category,
                            "No session bus: the widget will not hear of new tracks until it restarts");
    }
    placeWindow();
    window_.show();
    // Fills the window at start without waiting for a first signal.
    driver_.reload();
}

void WidgetProgram::placeWindow() {
    const auto* screen = QGuiApplication::primaryScreen();
    const auto available = screen ? screen->availableGeometry() : QRect();
    if (const auto stored = preferences_.position()) {
        // The point tested lies 20 pixels inside the window. With a single screen of 1920x1080, a
        // stored place of (1900, 100) gives (1920, 120), just off the screen, and the default
        // place is used.
        const QPoint place(stored->x, stored->y);
        // A place on a screen that is no longer there would hide the widget.
        if (QGuiApplication::screenAt(place + QPoint(20, 20))) {
            window_.move(place);
            return;
        }
    }
    // With an available area of 1920x1080 at the origin and a window 300 wide, topRight() is
    // (1919, 0) and the window goes to (1595, 24). Without a screen the rectangle is invalid and
    // the window is not moved.
    if (available.isValid()) window_.move(available.topRight() + QPoint(-window_.width() - 24, 24));
}

void WidgetProgram::reloadTimelines(const std::string& kind) {
    if (kind != NowPlayingWidgetData::widgetKind) return;
    driver_.reload();
}

void WidgetProgram::show(const NowPlayingEntry& entry) {
    if (entry.isEmpty) {
        qInfo().noquote() << "Showing the empty widget";
    } else {
        // OrvellWidgetsTest waits for these "Showing" lines and compares their wording. The single
        // arg() call fills the three places in one pass, so a "%2" inside a title stays as it is.
        qInfo().noquote() << QString("Showing \"%1\" by %2%3")
                                 .arg(QString::fromStdString(entry.title),
                                      QString::fromStdString(entry.artist), entry.isStale ? " (stale)" : "");
    }
    window_.setEntry(entry);
}

} // namespace orvell
