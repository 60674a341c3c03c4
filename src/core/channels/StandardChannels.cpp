#include "core/channels/ChannelRegistry.h"
#include "core/channels/files/FilesChannel.h"
#include "core/channels/lastfm/LastFMChannel.h"
#include "core/channels/listenbrainz/LBCompatible1Channel.h"
#include "core/channels/listenbrainz/ListenBrainzChannel.h"
#include "core/channels/maloja/MalojaChannel.h"
#include "core/channels/rocksky/CustomRockskyChannel.h"
#include "core/channels/rocksky/RockskyChannel.h"
#include "core/channels/shortcuts/ShortcutsChannel.h"

namespace orvell {

// One registration<...>() line per channel type this build has, in the order in which the
// Channels window offers them: Last.fm, ListenBrainz, ListenBrainz-compatible, Apple Music,
// Spotify, Deezer, Files, Shortcuts, ActivityPub, Bluesky, Maloja, Rocksky, custom Rocksky.
ChannelFactory standardChannelFactory() {
    return ChannelFactory({
        registration<LastFMChannel>(),
        registration<ListenBrainzChannel>(),
        registration<LBCompatible1Channel>(),
        registration<FilesChannel>(),
        registration<ShortcutsChannel>(),
        registration<MalojaChannel>(),
        registration<RockskyChannel>(),
        registration<CustomRockskyChannel>(),
    });
}

} // namespace orvell
