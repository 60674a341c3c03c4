#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class KeychainErrorCode {
    // No Secret Service on the session bus, or no session bus at all.
    unavailable,
    // The items are locked and unlocking them was refused or impossible.
    interactionNotAllowed,
    // The stored value is not UTF-8 text.
    unexpectedData,
    failure,
};

std::string_view keychainErrorCodeName(KeychainErrorCode code);

class KeychainError : public std::runtime_error {
public:
    // `detail` is the Secret Service's own account, for the log.
    explicit KeychainError(KeychainErrorCode code, std::string detail = {});

    KeychainErrorCode code() const { return code_; }
    // e.g. "keychain.error.unavailable"
    std::string localizationKey() const;
    std::string_view englishText() const;
    const std::string& detail() const { return detail_; }

private:
    KeychainErrorCode code_;
    std::string detail_;
};

} // namespace platform
