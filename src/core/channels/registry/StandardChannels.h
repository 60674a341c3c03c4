#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/framework/ChannelTypeCatalog.h"
#include "core/database/ChannelType.h"
#include "core/database/LegacyChannelSetup.h"

#include <vector>

namespace orvell {

// Every channel type the application knows, in the order in which the Channels window offers
// them.
ChannelTypeCatalog standardChannelTypes();

// How older versions kept the types of `catalog`, in the order in which the launch import
// creates their instances.
std::vector<LegacyChannelSetup> legacyChannelSetups(const ChannelTypeCatalog& catalog);

// Live and test: standardChannelTypes(); a test that brings a type of its own sets a catalog
// with it.
struct ChannelTypeCatalogKey {
    using Value = ChannelTypeCatalog;
    static Value liveValue();
    static Value testValue();
};

// The keychain older versions kept the type's items in, as the type's description in the
// catalog in force says.
ChannelKeychain legacyKeychain(ChannelType type);

} // namespace orvell
