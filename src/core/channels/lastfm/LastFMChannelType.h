#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Last.fm channel type.
ChannelTypeDescription lastFMChannelType();

} // namespace orvell
