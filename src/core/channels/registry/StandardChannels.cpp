/*
 * Puts together the standard catalog from the descriptions of the single channel types and derives
 * the other standard objects from it. The dependency key serves this catalog live and in tests,
 * the factory takes its channel registrations, and the legacy functions read how a type was kept
 * before.
 */
#include "core/channels/registry/StandardChannels.h"

#include "core/channels/activitypub/ActivityPubChannelType.h"
#include "core/channels/applemusic/AppleMusicChannelType.h"
#include "core/channels/bluesky/BlueskyChannelType.h"
#include "core/channels/deezer/DeezerChannelType.h"
#include "core/channels/files/FilesChannelType.h"
#include "core/channels/lastfm/LastFMChannelType.h"
#include "core/channels/listenbrainz/LBCompatible1ChannelType.h"
#include "core/channels/listenbrainz/ListenBrainzChannelType.h"
#include "core/channels/maloja/MalojaChannelType.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/rocksky/CustomRockskyChannelType.h"
#include "core/channels/rocksky/RockskyChannelType.h"
#include "core/channels/shortcuts/ShortcutsChannelType.h"
#include "core/channels/spotify/SpotifyChannelType.h"
#include "platform/dependencies/DependencyValues.h"

namespace orvell {

// One line per channel type.
ChannelTypeCatalog standardChannelTypes() {
    // The order of this list is what users see and what channelRegistrations passes on to the
    // factory, so moving a line changes both.
    return ChannelTypeCatalog({
        lastFMChannelType(),
        listenBrainzChannelType(),
        lbCompatibleChannelType(),
        appleMusicChannelType(),
        spotifyChannelType(),
        deezerChannelType(),
        filesChannelType(),
        shortcutsChannelType(),
        activityPubChannelType(),
        blueskyChannelType(),
        malojaChannelType(),
        rockskyChannelType(),
        customRockskyChannelType(),
    });
}

// The order is that of the instances older versions imported, which their sort order keeps.
std::vector<LegacyChannelSetup> legacyChannelSetups(const ChannelTypeCatalog& catalog) {
    using enum ChannelType;
    // The list is spelled out because it differs from the catalog's order: maloja and rocksky come
    // third and fourth here, and lbCompatible next to last.
    return catalog.legacySetups({lastfm, listenbrainz, maloja, rocksky, appleMusic, spotify, deezer, files,
                                 shortcuts, activitypub, bluesky, lbCompatible, customRocksky});
}

ChannelTypeCatalog ChannelTypeCatalogKey::liveValue() {
    return standardChannelTypes();
}

ChannelTypeCatalog ChannelTypeCatalogKey::testValue() {
    return standardChannelTypes();
}

ChannelKeychain legacyKeychain(ChannelType type) {
    // Asks for the catalog in force, so a catalog set by a test decides the keychain service too.
    const auto catalog = platform::dependency<ChannelTypeCatalogKey>();
    return ChannelKeychain::legacy(type, catalog.description(type).legacy.keychainService);
}

ChannelFactory standardChannelFactory() {
    // Built from the standard types directly: a type that exists only in a catalog set as a
    // dependency is not served.
    return ChannelFactory(standardChannelTypes().channelRegistrations());
}

} // namespace orvell
