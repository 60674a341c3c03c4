#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Apple Music channel type.
ChannelTypeDescription appleMusicChannelType();

} // namespace orvell
