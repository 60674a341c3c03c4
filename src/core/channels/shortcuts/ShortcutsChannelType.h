#pragma once

#include "core/channels/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Shortcuts channel type.
ChannelTypeDescription shortcutsChannelType();

} // namespace orvell
