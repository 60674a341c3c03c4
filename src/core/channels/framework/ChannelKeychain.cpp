/*
 * Reads and writes one channel instance's items by passing the service name, fixed at
 * construction, along with the key to the shared platform keychain. The methods differ in how they
 * treat a failure: reading forgives only an item that is not text, writing passes the error on,
 * deleting one item logs and swallows it, and deleting all logs and rethrows.
 */
#include "core/channels/framework/ChannelKeychain.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/KeychainKey.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/Log.h"

#include <string_view>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view logCategory = "ChannelKeychain";

} // namespace

// The identifier is copied, not moved, into the delegated call because the service name is built
// from it in the same argument list, whose evaluation order is unspecified.
ChannelKeychain::ChannelKeychain(ChannelInstanceID instanceID)
    : ChannelKeychain(instanceID, plintha::AppDetails::idString() + ".channel." + instanceID.rawValue) {}

// The keychain is looked up once, here, so a replaced dependency affects only instances built
// afterwards.
ChannelKeychain::ChannelKeychain(ChannelInstanceID instanceID, std::string service)
    : instanceID_(std::move(instanceID)), service_(std::move(service)),
      keychain_(platform::dependency<platform::KeychainKey>()) {}

ChannelKeychain ChannelKeychain::legacy(ChannelType type, const std::optional<std::string>& service) {
    ChannelInstanceID instanceID{std::string(rawValue(type))};
    // The suffix is appended as it stands, so it must bring its own separator, unlike the
    // ".channel." form.
    if (service) return ChannelKeychain(std::move(instanceID), plintha::AppDetails::idString() + *service);
    return ChannelKeychain(std::move(instanceID));
}

std::optional<std::string> ChannelKeychain::string(const std::string& key) const {
    try {
        return keychain_->get(service_, key);
    } catch (const platform::KeychainError& error) {
        // A value that is not text is of no use to any reader; a new value may replace it.
        if (error.code() == platform::KeychainErrorCode::unexpectedData) return std::nullopt;
        throw;
    }
}

void ChannelKeychain::set(const std::string& value, const std::string& key) const {
    // Thrown before the keychain is touched, so a value stored earlier stays as it was.
    if (forceSetFailure_) throw platform::KeychainError(platform::KeychainErrorCode::interactionNotAllowed);
    keychain_->set(service_, key, value);
}

void ChannelKeychain::deleteItem(const std::string& key) const {
    // Log lines name the key and the service, never the stored value.
    plintha::log(logCategory, "Auth: deleting key " + key + " from keychain service " + service_);
    try {
        keychain_->remove(service_, key);
    } catch (const platform::KeychainError& error) {
        plintha::logError(logCategory, error,
                          "Auth: delete of key " + key + " FAILED for keychain service " + service_ +
                              " — credential may persist");
    }
}

void ChannelKeychain::deleteAll() const {
    plintha::logWarning(logCategory, "Auth: deleting ALL keys from keychain service " + service_);
    try {
        keychain_->removeAll(service_);
    } catch (const platform::KeychainError& error) {
        plintha::logError(logCategory, error,
                          "Auth: deleteAll FAILED for keychain service " + service_ +
                              " — credentials may persist");
        throw;
    }
}

} // namespace orvell
