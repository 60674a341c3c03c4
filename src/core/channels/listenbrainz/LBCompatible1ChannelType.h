#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the type of channels to servers that offer the ListenBrainz API.
ChannelTypeDescription lbCompatibleChannelType();

} // namespace orvell
