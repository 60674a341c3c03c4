/*
 * Describes the ListenBrainz channel type as plain data and small callbacks: its capabilities, the
 * older settings and keychain items its configuration comes from, its place in the track menu, its
 * diagnostics chapter and the registration that ties it to ListenBrainzChannel. The type and the
 * credential's name are taken from the channel class, so they are defined in one place.
 */
#include "core/channels/listenbrainz/ListenBrainzChannelType.h"

#include "core/channels/listenbrainz/ListenBrainzChannel.h"
#include "core/channels/listenbrainz/ListenBrainzKeychainClient.h"

namespace orvell {

ChannelTypeDescription listenBrainzChannelType() {
    using enum ChannelCapability;
    return {
        .type = ListenBrainzChannel::type,
        .capabilities = {publishing, enrichment, nowPlaying},
        .publishesImportedListens = true,
        .legacy = {.config = {{.key = "autoPublish",
                               .setting = "listenBrainzAutoScrobble",
                               .rule = LegacyRule::boolean,
                               .value = "true"}},
                   .keychainService = listenBrainzLegacyKeychainService,
                   .keychainItems = {"userToken", "username"}},
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .listsPublications = true,
        .trackPage = [](const TrackWithEnrichments& track) { return track.listenBrainzRecordingURL(); },
        .diagnosticsTitle = "Channel: ListenBrainz",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                // Presence of the token alone decides, as in the channel's isConfigured(). The
                // user name, which write() needs too, is shown in a row of its own.
                chapter.addFlag("Configured",
                                chapter.keychainItem(ListenBrainzChannel::credentialItem).has_value());
                chapter.addBoolSetting("Auto-scrobble", "listenBrainzAutoScrobble", true);
                chapter.addMaskedRow("Username", chapter.legacyKeychainItem("username"));
                chapter.addPublishingHistory("Last scrobble");
            },
        .channel = registration<ListenBrainzChannel>(),
    };
}

} // namespace orvell
