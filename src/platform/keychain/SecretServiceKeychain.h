#pragma once

#include "platform/keychain/Keychain.h"

namespace platform {

// Items in the user's Secret Service keyring (GNOME Keyring, KWallet, KeePassXC ...), under the
// schema "co.tavrin.Orvell.Keychain" with the attributes "service" and "account", labelled
// "service (account)". New items go to the default collection. Locked items are unlocked through
// the keyring's own prompt; if that is impossible the operation fails. Safe to use from any thread.
class SecretServiceKeychain : public Keychain {
public:
    void set(const std::string& service, const std::string& account, const std::string& value) override;
    std::optional<std::string> get(const std::string& service, const std::string& account) override;
    void remove(const std::string& service, const std::string& account) override;
    void removeAll(const std::string& service) override;
};

} // namespace platform
