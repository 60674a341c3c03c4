#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Files channel type.
ChannelTypeDescription filesChannelType();

} // namespace orvell
