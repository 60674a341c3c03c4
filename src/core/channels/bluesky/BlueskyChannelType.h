#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Bluesky channel type, which has no channel in this build yet.
ChannelTypeDescription blueskyChannelType();

} // namespace orvell
