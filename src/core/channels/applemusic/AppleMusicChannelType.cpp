/*
 * Describes the channel type to the application. The track page is the link stored on the track,
 * absent when there is none, and diagnostics report the channel as configured without a check
 * because it needs no account.
 */
#include "core/channels/applemusic/AppleMusicChannelType.h"

#include "core/channels/applemusic/AppleMusicChannel.h"

namespace orvell {

ChannelTypeDescription appleMusicChannelType() {
    return {
        .type = AppleMusicChannel::type,
        .trackMenuPlacement = TrackMenuPlacement::serviceSubmenu,
        .trackPage = [](const TrackWithEnrichments& track) { return track.track.appleMusicURL; },
        .diagnosticsTitle = "Channel: Apple Music",
        .diagnostics = [](ChannelDiagnosticsChapter& chapter) { chapter.addConfigured(); },
        .channel = registration<AppleMusicChannel>(),
    };
}

} // namespace orvell
