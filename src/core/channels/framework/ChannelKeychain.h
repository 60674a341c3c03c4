#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "platform/keychain/Keychain.h"

#include <memory>
#include <optional>
#include <string>

namespace orvell {

// The keychain items of one channel instance: text values under keys that the instance's channel
// chooses, all kept under a keychain service of the instance's own, so that two instances of one
// type never share an item. Copies address the same items. Safe from any thread.
class ChannelKeychain {
public:
    // The instance's store, under the service "<bundle identifier>.channel.<instance identifier>".
    // Touches no item.
    explicit ChannelKeychain(ChannelInstanceID instanceID);

    // The one store a type had before a type could have several instances: the service
    // "<bundle identifier><service>" for a type that had one of its own (its description says
    // which), else the store of the instance whose identifier is the type's raw value.
    static ChannelKeychain legacy(ChannelType type, const std::optional<std::string>& service);

    const ChannelInstanceID& instanceID() const { return instanceID_; }
    const std::string& service() const { return service_; }

    // The text stored under `key`; nullopt when there is no such item or it holds no text. Any
    // other failure (no keyring, a locked one) throws platform::KeychainError: an item that could
    // not be read may well exist, and a caller that took it for missing would write over it.
    std::optional<std::string> string(const std::string& key) const;

    // Adds the item or replaces its value. Throws platform::KeychainError, without logging.
    void set(const std::string& value, const std::string& key) const;

    // Removes the item; a missing one is no failure. Any other failure is logged and swallowed,
    // so the caller goes on as if the item were gone.
    void deleteItem(const std::string& key) const;

    // Removes every item of the service; a service without items succeeds. Failures are logged
    // and thrown.
    void deleteAll() const;

    // While on, every set() throws the locked-keyring error and stores nothing; for tests of the
    // callers' failure paths.
    bool forceSetFailure() const { return forceSetFailure_; }
    void setForceSetFailure(bool forceSetFailure) { forceSetFailure_ = forceSetFailure; }

private:
    ChannelKeychain(ChannelInstanceID instanceID, std::string service);

    ChannelInstanceID instanceID_;
    std::string service_;
    bool forceSetFailure_ = false;
    std::shared_ptr<platform::Keychain> keychain_;
};

} // namespace orvell
