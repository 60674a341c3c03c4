#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Bluesky channel type.
ChannelTypeDescription blueskyChannelType();

} // namespace orvell
