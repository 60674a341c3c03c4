#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Maloja channel type.
ChannelTypeDescription malojaChannelType();

} // namespace orvell
