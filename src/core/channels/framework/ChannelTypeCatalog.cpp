/*
 * Builds an immutable table of channel type descriptions once and answers lookups from it. The
 * constructor fills a State and then shares it as const, which lets copies of the catalog read it
 * from several threads without a lock. Lists by capability and by registration follow the order of
 * the descriptions, while the legacy setups follow the caller's order.
 */
#include "core/channels/framework/ChannelTypeCatalog.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvell {

ChannelTypeCatalog::ChannelTypeCatalog(std::vector<ChannelTypeDescription> descriptions) {
    auto state = std::make_shared<State>();
    for (auto& description : descriptions) {
        // Copied out because the description is moved into the state further down, while the check
        // and the error message need its type.
        const auto type = description.type;
        const auto isRepeated = std::any_of(state->descriptions.begin(), state->descriptions.end(),
                                            [type](const auto& earlier) { return earlier.type == type; });
        if (isRepeated)
            throw std::invalid_argument("Channel type " + std::string(rawValue(type)) +
                                        " is registered twice");
        // Overwrites whatever the description set, so the legacy setup cannot name a different
        // type.
        description.legacy.type = type;
        state->descriptions.push_back(std::move(description));
    }
    // A placeholder for each type is made up front, held by the catalog or not, so that
    // description() can return a reference without changing the shared state.
    for (const auto type : allCases<ChannelType>()) {
        ChannelTypeDescription unknown{.type = type};
        unknown.legacy.type = type;
        state->unknown.emplace(type, std::move(unknown));
    }
    state_ = std::move(state);
}

// The reference points into the shared state and stays valid while some copy of the catalog holds
// it.
const ChannelTypeDescription& ChannelTypeCatalog::description(ChannelType type) const {
    const auto& descriptions = state_->descriptions;
    const auto found = std::find_if(descriptions.begin(), descriptions.end(),
                                    [type](const auto& description) { return description.type == type; });
    if (found != descriptions.end()) return *found;
    return state_->unknown.at(type);
}

std::vector<ChannelType> ChannelTypeCatalog::typesWith(ChannelCapability capability) const {
    std::vector<ChannelType> types;
    for (const auto& description : descriptions()) {
        if (description.capabilities.contains(capability)) types.push_back(description.type);
    }
    return types;
}

std::vector<ChannelRegistration> ChannelTypeCatalog::channelRegistrations() const {
    std::vector<ChannelRegistration> registrations;
    for (const auto& description : descriptions()) {
        if (description.channel) registrations.push_back(*description.channel);
    }
    return registrations;
}

// Gives one setup per entry of `order`, repeats included. For a type the catalog does not hold,
// the setup carries the type and otherwise default values, so positions still match those in
// `order`.
std::vector<LegacyChannelSetup>
ChannelTypeCatalog::legacySetups(const std::vector<ChannelType>& order) const {
    std::vector<LegacyChannelSetup> setups;
    setups.reserve(order.size());
    for (const auto type : order)
        setups.push_back(description(type).legacy);
    return setups;
}

} // namespace orvell
