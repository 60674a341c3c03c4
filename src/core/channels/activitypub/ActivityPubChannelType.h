#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Mastodon / ActivityPub channel type, which has no channel in this build
// yet.
ChannelTypeDescription activityPubChannelType();

} // namespace orvell
