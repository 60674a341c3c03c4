/*
 * Describes the channel type as plain data: what it can do, which older settings and keychain
 * items its configuration comes from, how the interface places it and what its diagnostics chapter
 * shows. The registration at the end ties the description to the channel class that does the
 * sending.
 */
#include "core/channels/listenbrainz/LBCompatible1ChannelType.h"

#include "core/channels/listenbrainz/LBCompatible1Channel.h"

#include "plintha/strings/StringExtensions.h"

namespace orvell {

ChannelTypeDescription lbCompatibleChannelType() {
    using enum ChannelCapability;
    // The legacy names are stored data and must keep their spelling. The keys on the other side,
    // "baseURL" and "userToken", have to match what the channel reads.
    return {
        .type = LBCompatible1Channel::type,
        .capabilities = {publishing, nowPlaying},
        .publishesImportedListens = true,
        .takesFurtherInstances = true,
        .legacy = {.formerRawValue = "lbCompatible1",
                   .config = {{.key = "autoPublish",
                               .setting = "lbCompatible1AutoScrobble",
                               .rule = LegacyRule::boolean,
                               .value = "true"},
                              {.key = "baseURL",
                               .setting = "lbCompatible1BaseURL",
                               .rule = LegacyRule::nonBlankText}},
                   .keychainService = ".LBCompatible1",
                   .keychainItems = {"userToken", "username"},
                   .displayNameSetting = "lbCompatible1DisplayName",
                   .isSeeded = false},
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .listsPublications = true,
        .diagnosticsTitle = "Channel: LB-Compatible",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                chapter.addConfigured();
                // The default of true agrees with the value "true" given for autoPublish above, so
                // change both together.
                chapter.addBoolSetting("Auto-scrobble", "lbCompatible1AutoScrobble", true);
                const auto displayName = chapter.stringSetting("lbCompatible1DisplayName");
                // A blank name gets no row, just as defaultDisplayName treats it as not set.
                if (!plintha::isBlank(displayName)) chapter.addRow("Display name", displayName);
                chapter.addMaskedSetting("Base URL", "lbCompatible1BaseURL");
                chapter.addMaskedKeychainItem("Username", "username");
                chapter.addPublishingHistory("Last scrobble");
            },
        .channel = registration<LBCompatible1Channel>(),
    };
}

} // namespace orvell
