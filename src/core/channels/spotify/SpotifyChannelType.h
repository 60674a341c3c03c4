#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Spotify channel type.
ChannelTypeDescription spotifyChannelType();

} // namespace orvell
