#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Deezer channel type, which has no channel in this build yet.
ChannelTypeDescription deezerChannelType();

} // namespace orvell
