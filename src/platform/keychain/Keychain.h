#pragma once

#include <optional>
#include <string>

namespace platform {

// Secret text items, each addressed by a service and an account name. Every failure other than
// a missing item throws KeychainError; there is no fallback store.
class Keychain {
public:
    virtual ~Keychain() = default;

    // Adds the item or replaces its value.
    virtual void set(const std::string& service, const std::string& account, const std::string& value) = 0;
    // The item's value; nullopt only when there is no such item.
    virtual std::optional<std::string> get(const std::string& service, const std::string& account) = 0;
    // Removing an item that does not exist succeeds.
    virtual void remove(const std::string& service, const std::string& account) = 0;
    // Removes every item of the service; a service without items succeeds.
    virtual void removeAll(const std::string& service) = 0;
};

} // namespace platform
