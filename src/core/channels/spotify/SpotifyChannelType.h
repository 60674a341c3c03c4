#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Spotify channel type, which has no channel in this build yet.
ChannelTypeDescription spotifyChannelType();

} // namespace orvell
