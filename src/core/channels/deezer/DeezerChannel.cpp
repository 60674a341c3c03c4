/*
 * Builds the two menu actions for a track's Deezer page, one that shows it and one that copies its
 * link, and does nothing with a listen it is asked to write. Both actions get their page from one
 * lookup in the listen's enrichments, so they cannot disagree about it.
 */
#include "core/channels/deezer/DeezerChannel.h"

#include "core/channels/scrobbling/ScrobbleTrackActions.h"
#include "platform/l10n/Localized.h"

#include <utility>

namespace orvell {

namespace {

// Handed to both actions as a function and not called while the list is built, so the page is
// looked up for the listen an action passes in. An empty result means there is no page.
std::optional<std::string> deezerPage(const TrackWithContext& listen) {
    return enrichmentPage(listen.enrichments, ChannelType::deezer);
}

} // namespace

std::string DeezerChannel::defaultDisplayName() {
    return "Deezer";
}

DeezerChannel::DeezerChannel(ChannelInstanceID instanceID, std::string displayName)
    : OutputChannelOf(std::move(instanceID), std::move(displayName)) {}

std::vector<ChannelTrackAction> DeezerChannel::trackActions() const {
    return {
        showTrackAction(platform::localized("channel.trackAction.deezer.show", "Show track in Deezer",
                                            "Menu action that opens the selected track in Deezer. Deezer is a "
                                            "protected service name and must remain verbatim."),
                        deezerPage),
        copyLinkAction(platform::localized("channel.trackAction.deezer.copyLink", "Copy Deezer track link",
                                           "Menu action that copies the selected track link for Deezer. Deezer is "
                                           "a protected service name and must remain verbatim."),
                       deezerPage),
    };
}

// Neither parameter is used, so a call returns at once and has no work that a stop request could
// interrupt.
void DeezerChannel::write(const TrackWithContext&, std::stop_token) const {}

} // namespace orvell
