#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the type of channels to self-hosted Rocksky servers.
ChannelTypeDescription customRockskyChannelType();

} // namespace orvell
