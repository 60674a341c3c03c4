#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Deezer channel type.
ChannelTypeDescription deezerChannelType();

} // namespace orvell
