#pragma once

#include "core/channels/framework/ChannelTrackAction.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/TrackWithContext.h"
#include "platform/foundation/Date.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

// The per-track actions of the scrobbling channels, built from one pattern: show the listen's
// page on the service, copy its link, and scrobble the listen by hand.
namespace orvell {

// The page of a listen on a service, or nothing when it has none.
using TrackURL = std::function<std::optional<std::string>(const TrackWithContext& listen)>;

// A channel's publish operation.
using ListenWrite = std::function<void(const TrackWithContext& listen, std::stop_token stop)>;

// Whether the listen may be scrobbled to the instance by hand: it has no publication for the
// instance, no entry for it that is pending or in flight (a completed or failed one does not
// count), and it was recognised at least `publishDelaySeconds` before `now`.
bool canOfferManualScrobble(const TrackWithContext& listen, const ChannelInstanceID& instanceID,
                            platform::Date now, double publishDelaySeconds);

// "open": opens the listen's page in the browser, on the main queue; offered when the listen has
// a page. A listen without one, when the action runs, opens nothing.
ChannelTrackAction showTrackAction(std::string label, TrackURL trackURL);

// "copyLink", which only holds "copyPlainURL" and "copyMarkdown": they put the page's address, or
// "[<artist> - <title>](<address>)" with artist and title as they stand, on the clipboard as plain
// text, on the main queue. Offered when the listen has a page.
ChannelTrackAction copyLinkAction(std::string label, TrackURL trackURL);

// "scrobble": runs `write` at once, outside the outbox, and passes on what it throws. Offered
// while canOfferManualScrobble() holds with the current date and the setting "publishDelay"
// (seconds, 300 when unset), both read at every evaluation.
ChannelTrackAction manualScrobbleAction(ChannelInstanceID instanceID, ListenWrite write);

// The same for `channel`, which the action keeps a copy of.
template <class Channel>
ChannelTrackAction manualScrobbleAction(const Channel& channel) {
    return manualScrobbleAction(
        channel.instanceID(),
        [channel](const TrackWithContext& listen, std::stop_token stop) { channel.write(listen, stop); });
}

// Opens `url` with the desktop's handler on the main queue, ignoring whether it was taken. Any
// other than a web URL is refused with a log line.
void openOnMainQueue(const std::string& url);

} // namespace orvell
