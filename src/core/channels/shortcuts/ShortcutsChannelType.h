#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Shortcuts channel type.
ChannelTypeDescription shortcutsChannelType();

} // namespace orvell
