#include "core/channels/spotify/SpotifyChannelType.h"

namespace orvell {

ChannelTypeDescription spotifyChannelType() {
    return {
        .type = ChannelType::spotify,
        .capabilities = {ChannelCapability::enrichment},
        .trackActionsAwaitEnrichment = true,
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .diagnosticsTitle = "Channel: Spotify",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                chapter.addConfigured();
                chapter.addMaskedKeychainItem("Username", "username");
            },
    };
}

} // namespace orvell
