#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the ListenBrainz channel type.
ChannelTypeDescription listenBrainzChannelType();

} // namespace orvell
