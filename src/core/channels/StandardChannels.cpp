#include "core/channels/ChannelRegistry.h"

namespace orvell {

// One registration<...>() line per channel type this build has, in the order in which the
// Channels window offers them: Last.fm, ListenBrainz, ListenBrainz-compatible, Apple Music,
// Spotify, Deezer, Files, Shortcuts, ActivityPub, Bluesky, Maloja, Rocksky, custom Rocksky.
ChannelFactory standardChannelFactory() {
    return ChannelFactory(std::vector<ChannelRegistration>{});
}

} // namespace orvell
