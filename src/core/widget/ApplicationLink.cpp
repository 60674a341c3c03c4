/*
 * Tries each way of delivering a link through the functions in `ways_`, returning at the first
 * success. The outcome tells the caller which way worked; the start, the desktop's opening and the
 * failure are also logged.
 */
#include "core/widget/ApplicationLink.h"

#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"

namespace orvell {

// An empty `std::function` throws when called, so each way that can be reached must be set.
ApplicationLink::Outcome ApplicationLink::open(const std::string& link) const {
    if (ways_.handToRunningApplication(link)) return Outcome::handedOver;
    if (ways_.startInstalledApplication(link)) {
        plintha::log(category, "Orvell was not running: started the program installed beside the widget");
        return Outcome::started;
    }
    // A missing handler and an empty name are treated alike: the desktop's opener is not tried.
    if (const auto handler = ways_.registeredHandler(); handler && !handler->empty()) {
        // If the opener cannot be started, control falls through to the warning and the message
        // below.
        if (ways_.openWithDesktop(link)) {
            plintha::log(category, "Orvell was not running: the desktop opens the link with " + *handler);
            return Outcome::openedByDesktop;
        }
    }
    plintha::logWarning(category,
                        "Cannot open Orvell: it is not running, not installed beside the widget, and the "
                        "desktop cannot open orvell: links");
    ways_.tellUser(platform::localized("widget.nowPlaying.openFailed.title", "Orvell Could Not Be Opened",
                                       "Title of the message when the widget cannot reach the application."),
                   platform::localized(
                       "widget.nowPlaying.openFailed.message",
                       "Orvell is not running, and the desktop knows no program for orvell: links. Start "
                       "Orvell once: it registers itself, and the widget opens it from then on.",
                       "Message when the widget cannot reach the application; keep \"orvell:\" as it is."));
    return Outcome::failed;
}

} // namespace orvell
