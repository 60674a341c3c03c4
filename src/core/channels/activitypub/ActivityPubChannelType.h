#pragma once

#include "core/channels/framework/ChannelTypeDescription.h"

namespace orvell {

// What the application knows of the Mastodon / ActivityPub channel type, and its channel.
ChannelTypeDescription activityPubChannelType();

} // namespace orvell
