#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the hosted Rocksky channel type.
ChannelTypeDescription rockskyChannelType();

} // namespace orvell
