#pragma once

#include "core/clients/OpenURLClient.h"
#include "core/database/ChannelType.h"
#include "core/database/TrackWithEnrichments.h"
#include "core/lifecycle/AppScene.h"
#include "core/lifecycle/ListenRevealClient.h"
#include "core/persistence/RecognitionPersistence.h"
#include "packages/urlschemerouter/URLSchemeRouter.h"
#include "platform/defaults/UserDefaults.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvell {

// Takes the Now Playing widget's taps, "orvell://widget/open?trackID=<track identifier>", and
// opens the track's page on the service the setting "widgetClickAction" names; without such a
// page (the setting's default is none) the History window at the track's newest listen. Main queue.
class WidgetOpenRouter {
public:
    static constexpr std::string_view category = "WidgetOpenRouter";
    // A ChannelType raw value; absent means a tap opens the History window.
    static constexpr std::string_view clickActionKey = "widgetClickAction";

    struct TrackOpenParameters {
        std::string trackID;
        static TrackOpenParameters decode(const urlschemerouter::QueryItemDecoder& decoder);
    };

    // Reads the recognition persistence, URL-opening, window and listen-reveal clients and the
    // settings now.
    WidgetOpenRouter();

    WidgetOpenRouter(const WidgetOpenRouter&) = delete;
    WidgetOpenRouter& operator=(const WidgetOpenRouter&) = delete;

    urlschemerouter::URLSchemeRouter router;

    // Opens the track's page on the chosen service, given the "trackID" text as received.
    // Failures are logged, never thrown.
    void handleOpen(const std::string& trackID);

    // The track's page on the service of `type`; nothing for a type without pages or when the
    // track lacks what the page needs.
    static std::optional<std::string> page(ChannelType type, const TrackWithEnrichments& track);

private:
    // The History window at the track's newest listen; without one, the window as it is.
    void revealNewestListen(const platform::UUID& trackID);

    RecognitionPersistence persistence_;
    OpenURLClient openURLClient_;
    AppWindowsClient windows_;
    ListenRevealClient listenReveal_;
    std::shared_ptr<platform::UserDefaults> settings_;
    std::shared_ptr<bool> isAlive_ = std::make_shared<bool>(true);
};

} // namespace orvell
