/*
 * Turns a KeychainError from the read into an empty result; other exceptions still reach the
 * caller.
 */
#include "core/channels/scrobbling/KeychainCredentials.h"

#include "platform/keychain/KeychainError.h"

namespace orvell {

std::optional<std::string> readCredential(const ChannelKeychain& keychain, const std::string& key) {
    try {
        return keychain.string(key);
    } catch (const platform::KeychainError&) {
        return std::nullopt;
    }
}

} // namespace orvell
