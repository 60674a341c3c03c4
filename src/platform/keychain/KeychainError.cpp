/*
 * Turns a keychain error code into a stable identifier, an English sentence and the exception's
 * message. The message is put together once, at construction, while the localization key and the
 * English text are derived from the stored code on request.
 */
#include "platform/keychain/KeychainError.h"

namespace platform {

namespace {
std::string_view englishTextOf(KeychainErrorCode code) {
    switch (code) {
    case KeychainErrorCode::unavailable:
        return "No keyring is available. Orvell keeps credentials in a Secret Service keyring such as GNOME "
               "Keyring or KWallet.";
    case KeychainErrorCode::interactionNotAllowed:
        return "The keyring is locked and could not be unlocked.";
    case KeychainErrorCode::unexpectedData:
        return "The keyring item does not hold text.";
    // Leaves the switch so that it shares the final return, which also covers a value outside the
    // enumerators.
    case KeychainErrorCode::failure:
        break;
    }
    return "The keyring could not complete the operation.";
}

// For interactionNotAllowed with the detail "a matching item is locked" this gives "The keyring is
// locked and could not be unlocked. (a matching item is locked)".
std::string messageOf(KeychainErrorCode code, const std::string& detail) {
    std::string message(englishTextOf(code));
    if (!detail.empty()) message += " (" + detail + ")";
    return message;
}
} // namespace

std::string_view keychainErrorCodeName(KeychainErrorCode code) {
    switch (code) {
    case KeychainErrorCode::unavailable:
        return "unavailable";
    case KeychainErrorCode::interactionNotAllowed:
        return "interactionNotAllowed";
    case KeychainErrorCode::unexpectedData:
        return "unexpectedData";
    case KeychainErrorCode::failure:
        break;
    }
    return "failure";
}

// The base class is initialised first, so messageOf reads detail before it is moved into detail_.
KeychainError::KeychainError(KeychainErrorCode code, std::string detail)
    : std::runtime_error(messageOf(code, detail)), code_(code), detail_(std::move(detail)) {}

std::string KeychainError::localizationKey() const {
    return "keychain.error." + std::string(keychainErrorCodeName(code_));
}

std::string_view KeychainError::englishText() const {
    return englishTextOf(code_);
}

} // namespace platform
