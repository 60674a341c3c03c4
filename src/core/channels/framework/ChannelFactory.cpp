/*
 * Keeps the registrations in the order given and finds a type's entry by a linear search. Building
 * a channel hands the stored row to the function registered for its type, and the keychain factory
 * goes along unused unless that function needs it. A type without a registration gives false or
 * nullptr, not an exception.
 */
#include "core/channels/framework/ChannelFactory.h"

#include "platform/keychain/KeychainError.h"

#include <algorithm>
#include <utility>

namespace orvell {

ChannelFactory::ChannelFactory(std::vector<ChannelRegistration> registrations)
    : registrations_(std::move(registrations)) {}

std::vector<OutputChannelType> ChannelFactory::availableChannels() const {
    std::vector<OutputChannelType> types;
    types.reserve(registrations_.size());
    for (const auto& registration : registrations_)
        types.push_back(registration.type);
    return types;
}

bool ChannelFactory::serves(ChannelType type) const {
    return registrationOf(type) != nullptr;
}

OutputChannelPtr ChannelFactory::makeChannel(const ChannelInstance& row,
                                             const KeychainFactory& keychainFactory) const {
    const auto* registration = registrationOf(row.channelType);
    if (registration == nullptr) return nullptr;
    return registration->make(row, keychainFactory);
}

bool ChannelFactory::isTypeConfigured(ChannelType type) const {
    const auto* registration = registrationOf(type);
    return registration != nullptr && registration->type.isConfigured();
}

// The first match wins, so a type should be registered once. The pointer leads into registrations_
// and must not outlive the factory.
const ChannelRegistration* ChannelFactory::registrationOf(ChannelType type) const {
    const auto found =
        std::find_if(registrations_.begin(), registrations_.end(),
                     [type](const auto& registration) { return registration.type.channelType == type; });
    return found == registrations_.end() ? nullptr : &*found;
}

bool defaultInstanceHasKeychainItem(ChannelType type, const std::string& key) {
    try {
        // An item that is not text reads as nullopt and so counts as missing, while an unreadable
        // keychain throws and ends in the handler below.
        return ChannelKeychain(ChannelInstanceID{std::string(rawValue(type))}).string(key).has_value();
    } catch (const platform::KeychainError&) {
        return false;
    }
}

} // namespace orvell
