#pragma once

#include "core/channels/framework/ChannelFactory.h"
#include "core/channels/framework/ChannelTypeDescription.h"
#include "core/database/ChannelCapability.h"
#include "core/database/ChannelType.h"
#include "core/database/LegacyChannelSetup.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace orvell {

// The channel types an application knows, each by its description. Copies share the
// descriptions; safe from any thread.
class ChannelTypeCatalog {
public:
    // `descriptions` in the order in which the types are offered to the user; one per type.
    explicit ChannelTypeCatalog(std::vector<ChannelTypeDescription> descriptions);

    // In the order in which the types are offered.
    const std::vector<ChannelTypeDescription>& descriptions() const { return state_->descriptions; }
    // The type's description; for a type the catalog does not hold, one that claims nothing: no
    // capabilities, no pages, no channel.
    const ChannelTypeDescription& description(ChannelType type) const;

    // The types that can do `capability`, in the order offered.
    std::vector<ChannelType> typesWith(ChannelCapability capability) const;
    // The ways to build the channels of the types that have one, in the order offered.
    std::vector<ChannelRegistration> channelRegistrations() const;
    // How older versions kept the types in `order`, each with its type.
    std::vector<LegacyChannelSetup> legacySetups(const std::vector<ChannelType>& order) const;

private:
    struct State {
        std::vector<ChannelTypeDescription> descriptions;
        std::map<ChannelType, ChannelTypeDescription> unknown;
    };

    std::shared_ptr<const State> state_;
};

} // namespace orvell
