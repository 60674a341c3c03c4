/*
 * Describes the Last.fm channel type as one value: its capabilities, where its earlier settings
 * and keychain items are found, how a track's page is obtained, its diagnostics chapter and its
 * registration. The page and diagnostics entries are lambdas, so they do their reading when
 * called, not when the description is built.
 */
#include "core/channels/lastfm/LastFMChannelType.h"

#include "core/channels/lastfm/LastFMAPIAccountClient.h"
#include "core/channels/lastfm/LastFMChannel.h"
#include "core/channels/lastfm/LastFMCredentials.h"
#include "platform/dependencies/DependencyValues.h"

#include <string>

namespace orvell {

namespace {

// Whether a key is there, never the key.
std::string apiAccountText(LastFMAPIAccountSource source) {
    switch (source) {
    case LastFMAPIAccountSource::build:
        return "This build's";
    case LastFMAPIAccountSource::user:
        return "The user's own";
    case LastFMAPIAccountSource::none:
        // Leaves the switch so that the return after it ends every path. Without a default label,
        // compilers can warn when a new source is not handled.
        break;
    }
    return "None";
}

} // namespace

ChannelTypeDescription lastFMChannelType() {
    using enum ChannelCapability;
    return {
        .type = LastFMChannel::type,
        .capabilities = {publishing, enrichment, nowPlaying},
        .publishesImportedListens = true,
        .legacy = {.config = {{.key = "autoPublish",
                               .setting = "lastFMAutoScrobble",
                               .rule = LegacyRule::boolean,
                               .value = "true"}},
                   .keychainService = lastFMLegacyKeychainService,
                   .keychainItems = {"sessionKey", "username"}},
        .trackActionsAwaitEnrichment = true,
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .listsPublications = true,
        .trackPage =
            [](const TrackWithEnrichments& track) {
                return enrichmentPage(track.enrichments, LastFMChannel::type);
            },
        .diagnosticsTitle = "Channel: Last.fm",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                // Only the presence of the session key goes into the chapter, never its text.
                chapter.addFlag("Configured",
                                chapter.keychainItem(LastFMChannel::credentialItem).has_value());
                // The account client is resolved on each run, so the row shows the source in force
                // at that moment.
                chapter.addRow("API account",
                               apiAccountText(platform::dependency<LastFMAPIAccountClientKey>().source()));
                // Reads the same setting that the legacy config above maps to "autoPublish", so
                // the two names have to stay alike.
                chapter.addBoolSetting("Auto-scrobble", "lastFMAutoScrobble", true);
                chapter.addMaskedRow("Username", chapter.legacyKeychainItem("username"));
                chapter.addPublishingHistory("Last scrobble");
            },
        .channel = registration<LastFMChannel>(),
    };
}

} // namespace orvell
