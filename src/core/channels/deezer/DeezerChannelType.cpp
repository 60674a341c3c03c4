#include "core/channels/deezer/DeezerChannelType.h"

namespace orvell {

ChannelTypeDescription deezerChannelType() {
    return {
        .type = ChannelType::deezer,
        .capabilities = {ChannelCapability::enrichment},
        .trackActionsAwaitEnrichment = true,
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .trackPage =
            [](const TrackWithEnrichments& track) {
                return enrichmentPage(track.enrichments, ChannelType::deezer);
            },
        .diagnosticsTitle = "Channel: Deezer",
        // The catalogue needs no account.
        .diagnostics = [](ChannelDiagnosticsChapter& chapter) { chapter.addFlag("Configured", true); },
    };
}

} // namespace orvell
