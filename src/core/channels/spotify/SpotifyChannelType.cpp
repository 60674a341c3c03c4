/*
 * Describes the channel type to the application as plain data, plus a callback that fills the
 * diagnostics chapter when one is supplied. Track actions wait for the enrichment because their
 * link comes from it.
 */
#include "core/channels/spotify/SpotifyChannelType.h"

#include "core/channels/spotify/SpotifyChannel.h"

namespace orvell {

ChannelTypeDescription spotifyChannelType() {
    return {
        .type = SpotifyChannel::type,
        .capabilities = {ChannelCapability::enrichment},
        .trackActionsAwaitEnrichment = true,
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .diagnosticsTitle = "Channel: Spotify",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                chapter.addConfigured();
                // The user name appears masked, and neither tokens nor the client secret are added
                // to the chapter.
                chapter.addMaskedKeychainItem("Username", "username");
            },
        .channel = registration<SpotifyChannel>(),
    };
}

} // namespace orvell
