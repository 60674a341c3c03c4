#include "core/channels/applemusic/AppleMusicChannelType.h"

namespace orvell {

ChannelTypeDescription appleMusicChannelType() {
    return {
        .type = ChannelType::appleMusic,
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .trackPage = [](const TrackWithEnrichments& track) { return track.track.appleMusicURL; },
        .diagnosticsTitle = "Channel: Apple Music",
        // The catalogue needs no account.
        .diagnostics = [](ChannelDiagnosticsChapter& chapter) { chapter.addFlag("Configured", true); },
    };
}

} // namespace orvell
