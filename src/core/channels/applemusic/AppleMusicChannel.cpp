/*
 * Supplies the track menu of a channel that only deals in links. Both actions are built with the
 * same link function, so opening and copying can't disagree about which address a track has.
 * Writing a listen is an empty operation, since there is nowhere to send it.
 */
#include "core/channels/applemusic/AppleMusicChannel.h"

#include "core/channels/scrobbling/ScrobbleTrackActions.h"
#include "platform/l10n/Localized.h"

#include <utility>

namespace orvell {

namespace {

// An absent link is passed on as an absent value, which makes both actions unavailable for that
// track.
std::optional<std::string> appleMusicLink(const TrackWithContext& listen) {
    return listen.track.appleMusicURL;
}

} // namespace

std::string AppleMusicChannel::defaultDisplayName() {
    return "Apple Music";
}

AppleMusicChannel::AppleMusicChannel(ChannelInstanceID instanceID, std::string displayName)
    : OutputChannelOf(std::move(instanceID), std::move(displayName)) {}

std::vector<ChannelTrackAction> AppleMusicChannel::trackActions() const {
    return {
        showTrackAction(platform::localized("channel.trackAction.appleMusic.show", "Show track in Apple Music",
                                            "Menu action that opens the selected track in Apple Music. Apple Music "
                                            "is a protected service name and must remain verbatim."),
                        appleMusicLink),
        copyLinkAction(platform::localized("channel.trackAction.appleMusic.copyLink", "Copy Apple Music track link",
                                           "Menu action that copies the selected track link for Apple Music. Apple "
                                           "Music is a protected service name and must remain verbatim."),
                       appleMusicLink),
    };
}

// Returns without throwing, so a caller sees every listen as written successfully.
void AppleMusicChannel::write(const TrackWithContext&, std::stop_token) const {}

} // namespace orvell
