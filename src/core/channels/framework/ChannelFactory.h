#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/framework/OutputChannel.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace orvell {

// The keychain of an instance, by its identifier.
using KeychainFactory = std::function<ChannelKeychain(const ChannelInstanceID& instanceID)>;

// How the factory builds the channels of one type.
struct ChannelRegistration {
    OutputChannelType type{};
    // Builds the channel of a stored row of the type. Reads no keychain item and asks no service.
    std::function<OutputChannelPtr(const ChannelInstance& row, const KeychainFactory& keychainFactory)>
        make{};
};

// The registration of a channel type built from its row by the constructor it has, the first of:
// (instance identifier, display name, configuration, the instance's keychain), (instance
// identifier, display name, configuration) and (instance identifier, display name). The keychain
// is made only for a type that takes one.
template <class Channel>
ChannelRegistration registration() {
    using Configuration = ChannelInstance::Configuration;
    return {
        .type = outputChannelType<Channel>(),
        .make = [](const ChannelInstance& row, const KeychainFactory& keychainFactory) -> OutputChannelPtr {
            if constexpr (std::is_constructible_v<Channel, ChannelInstanceID, std::string, Configuration,
                                                  ChannelKeychain>) {
                return std::make_shared<const Channel>(row.instanceID, row.displayName, row.config,
                                                       keychainFactory(row.instanceID));
            } else if constexpr (std::is_constructible_v<Channel, ChannelInstanceID, std::string,
                                                         Configuration>) {
                return std::make_shared<const Channel>(row.instanceID, row.displayName, row.config);
            } else {
                return std::make_shared<const Channel>(row.instanceID, row.displayName);
            }
        }};
}

// Turns stored channel instances into their channels, for the channel types this build has.
class ChannelFactory {
public:
    // `registrations` in the order in which the types are offered to the user.
    explicit ChannelFactory(std::vector<ChannelRegistration> registrations);

    // The types this build has, in the order in which they are offered.
    std::vector<OutputChannelType> availableChannels() const;
    bool serves(ChannelType type) const;

    // The channel of the row, given its identifier, display name and configuration as stored;
    // nullptr for a type this build does not have.
    OutputChannelPtr makeChannel(const ChannelInstance& row, const KeychainFactory& keychainFactory) const;

    // Whether the type's default instance has what it needs, asked while no instances are
    // loaded; false for a type this build does not have.
    bool isTypeConfigured(ChannelType type) const;

private:
    const ChannelRegistration* registrationOf(ChannelType type) const;

    std::vector<ChannelRegistration> registrations_;
};

// The type-level check of the types whose default instance is configured by one keychain item:
// whether the item `key` of the instance whose identifier is the type's raw value can be read,
// whatever its value. A read that fails counts as not configured.
bool defaultInstanceHasKeychainItem(ChannelType type, const std::string& key);

} // namespace orvell
