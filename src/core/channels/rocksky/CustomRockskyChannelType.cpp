/*
 * Describes the custom Rocksky type for the catalog: what it can do, where it appears, what
 * diagnostics tell of it and how its channels are built.
 */
#include "core/channels/rocksky/CustomRockskyChannelType.h"

#include "core/channels/rocksky/CustomRockskyChannel.h"

namespace orvell {

ChannelTypeDescription customRockskyChannelType() {
    using enum ChannelCapability;
    return {
        .type = CustomRockskyChannel::type,
        .capabilities = {publishing, nowPlaying},
        .publishesImportedListens = true,
        .takesFurtherInstances = true,
        .legacy = {.formerRawValue = "rockskyCompatible", .isSeeded = false},
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .listsPublications = true,
        .diagnosticsTitle = "Channel: Custom Rocksky",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                // Tells only whether the item exists, so the token itself stays out of the report;
                // an empty token counts as present.
                chapter.addFlag("Has token",
                                chapter.keychainItem(CustomRockskyChannel::credentialItem).has_value());
                // The username is written in masked form.
                chapter.addMaskedKeychainItem("Username", "username");
                chapter.addPublishingHistory("Last scrobble");
            },
        .channel = registration<CustomRockskyChannel>(),
    };
}

} // namespace orvell
