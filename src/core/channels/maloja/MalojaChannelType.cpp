/*
 * Builds the record that tells the application what the Maloja channel can do, where it sits in
 * menus and how it is registered. Its diagnostics lambda runs only when it is handed a chapter,
 * not while the record is built.
 */
#include "core/channels/maloja/MalojaChannelType.h"

#include "core/channels/maloja/MalojaChannel.h"
#include "core/channels/scrobbling/ScrobblingChannel.h"

namespace orvell {

ChannelTypeDescription malojaChannelType() {
    return {
        .type = MalojaChannel::type,
        .capabilities = {ChannelCapability::publishing},
        .publishesImportedListens = true,
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .listsPublications = true,
        .diagnosticsTitle = "Channel: Maloja",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                const auto config = chapter.defaultInstanceConfig();
                // The configuration is tested before it is dereferenced. Without a usable server
                // the flag below is off and the keychain is not asked, because && stops early.
                const bool hasServer = config && usableBaseURL(*config);
                chapter.addFlag("Configured", hasServer && chapter.keychainItem(
                                                               std::string(MalojaChannel::credentialItem)));
                chapter.addPublishingHistory("Last scrobble");
            },
        .channel = registration<MalojaChannel>(),
    };
}

} // namespace orvell
