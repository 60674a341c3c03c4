/*
 * The returned function owns its text, so it stays valid after the caller's string is gone.
 */
#include "core/channels/framework/ChannelTrackAction.h"

#include <utility>

namespace orvell {

std::function<std::string(const TrackWithContext&)> ChannelTrackAction::fixedLabel(std::string text) {
    return [text = std::move(text)](const TrackWithContext&) { return text; };
}

} // namespace orvell
