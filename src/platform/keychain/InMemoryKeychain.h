#pragma once

#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainError.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {

// A keychain for tests. setFailure makes every operation throw, so callers' failure paths can be
// tested.
class InMemoryKeychain : public Keychain {
public:
    void set(const std::string& service, const std::string& account, const std::string& value) override;
    std::optional<std::string> get(const std::string& service, const std::string& account) override;
    void remove(const std::string& service, const std::string& account) override;
    void removeAll(const std::string& service) override;

    // While a code is set, every operation throws KeychainError with it and changes nothing.
    void setFailure(std::optional<KeychainErrorCode> code);

private:
    void throwIfFailing() const;

    std::mutex mutex_;
    std::optional<KeychainErrorCode> failure_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
};

} // namespace platform
