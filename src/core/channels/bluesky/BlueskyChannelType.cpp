/*
 * Describes the Bluesky channel type to the application, from its capabilities and configuration
 * keys to its diagnostics chapter and the registration of BlueskyChannel.
 */
#include "core/channels/bluesky/BlueskyChannelType.h"

#include "core/channels/bluesky/BlueskyChannel.h"

namespace orvell {

// The "autoPostEnabled" key must match the one BlueskyChannel::write() tests. Its legacy value
// "false" keeps such an instance from posting, as only "true" does.
ChannelTypeDescription blueskyChannelType() {
    return {
        .type = BlueskyChannel::type,
        .capabilities = {ChannelCapability::publishing},
        .publishNowSwitch = "autoPostEnabled",
        .legacy = {.config = {{.key = "autoPostEnabled", .value = "false"},
                              {.key = "autoTemplate",
                               .value = "Now listening to {{title}} by {{artist}} {{appleMusicURL}}"},
                              {.key = "manualTemplate",
                               .value = "{{title}} by {{artist}} {{appleMusicURL}}"}}},
        .trackMenuPlacement = TrackMenuPlacement::actionSection,
        .listsPublications = true,
        .diagnosticsTitle = "Channel: Bluesky",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                // The handle is shown masked; it is one of the two items isConfigured() needs.
                chapter.addConfigured();
                chapter.addMaskedKeychainItem("Handle", "handle");
                chapter.addPublishingHistory("Last post");
            },
        .channel = registration<BlueskyChannel>(),
    };
}

} // namespace orvell
