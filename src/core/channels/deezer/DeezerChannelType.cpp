/*
 * Describes the Deezer channel type as plain values and small callbacks, and registers
 * DeezerChannel as the class behind it.
 */
#include "core/channels/deezer/DeezerChannelType.h"

#include "core/channels/deezer/DeezerChannel.h"

namespace orvell {

ChannelTypeDescription deezerChannelType() {
    return {
        .type = DeezerChannel::type,
        .capabilities = {ChannelCapability::enrichment},
        .trackActionsAwaitEnrichment = true,
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .trackPage =
            [](const TrackWithEnrichments& track) {
                // The same lookup as in the channel's own menu actions, so both give the same page
                // for the same enrichments.
                return enrichmentPage(track.enrichments, ChannelType::deezer);
            },
        .diagnosticsTitle = "Channel: Deezer",
        .diagnostics = [](ChannelDiagnosticsChapter& chapter) { chapter.addConfigured(); },
        .channel = registration<DeezerChannel>(),
    };
}

} // namespace orvell
