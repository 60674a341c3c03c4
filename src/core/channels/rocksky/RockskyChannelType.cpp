/*
 * Builds the description through which the application handles this channel type: its
 * capabilities, menu placement, diagnostics chapter and the registration that ties it to the
 * channel class.
 */
#include "core/channels/rocksky/RockskyChannelType.h"

#include "core/channels/rocksky/RockskyChannel.h"

namespace orvell {

ChannelTypeDescription rockskyChannelType() {
    using enum ChannelCapability;
    return {
        .type = RockskyChannel::type,
        .capabilities = {publishing, enrichment, nowPlaying},
        .publishesImportedListens = true,
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .listsPublications = true,
        .diagnosticsTitle = "Channel: Rocksky",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                // Reports only whether a token is stored, never the token itself; the username
                // below is added in masked form.
                chapter.addFlag("Configured",
                                chapter.keychainItem(RockskyChannel::credentialItem).has_value());
                chapter.addMaskedKeychainItem("Username", "username");
                chapter.addPublishingHistory("Last scrobble");
            },
        .channel = registration<RockskyChannel>(),
    };
}

} // namespace orvell
