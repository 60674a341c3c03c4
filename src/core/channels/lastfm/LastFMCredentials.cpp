/*
 * Stores and reads the Last.fm session key and user name through closures over a ChannelKeychain.
 * boundTo makes the plain client of one channel instance, and legacy starts from it, keeps its
 * reads and replaces the writes and the clearing with logged ones. The live value is the legacy
 * client, while the test value stores nothing.
 */
#include "core/channels/lastfm/LastFMCredentials.h"

#include "core/channels/http/ServiceLog.h"
#include "core/channels/scrobbling/KeychainCredentials.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <exception>

namespace orvell {

namespace {

// Both kinds of client use these item names; only the keychain they are given keeps their items
// apart.
const std::string sessionKeyItem = "sessionKey";
const std::string usernameItem = "username";
constexpr std::string_view legacyCategory = "LastFMKeychain";

// Stores `value` under `item` in the legacy store, logging its length but never the value.
void writeLegacy(const ChannelKeychain& keychain, const std::string& item, const std::string& value) {
    // Logged before the attempt, so a refused write leaves two lines: this one and the failure.
    plintha::log(legacyCategory, "Auth[legacy]: write " + item +
                                     ", length=" + std::to_string(plintha::characterCount(value)));
    try {
        keychain.set(value, item);
    } catch (const std::exception& error) {
        logFailure(legacyCategory, "Auth[legacy]: write " + item + " FAILED: " + error.what());
        // Rethrows the original exception with its type, so callers can still catch
        // platform::KeychainError.
        throw;
    }
}

} // namespace

LastFMKeychainClient LastFMKeychainClient::boundTo(ChannelKeychain keychain) {
    // Each closure holds its own copy of the keychain, so the client does not depend on the
    // caller's object. isAuthenticated asks only whether the item can be read: an empty session
    // key counts as authenticated.
    return {
        .sessionKey = [keychain] { return readCredential(keychain, sessionKeyItem); },
        .username = [keychain] { return readCredential(keychain, usernameItem); },
        .isAuthenticated = [keychain] { return readCredential(keychain, sessionKeyItem).has_value(); },
        .setSessionKey =
            [keychain](const std::string& sessionKey) { keychain.set(sessionKey, sessionKeyItem); },
        .setUsername = [keychain](const std::string& username) { keychain.set(username, usernameItem); },
        .clear =
            [keychain] {
                // deleteAll has logged its failure; the items may persist, but clearing never fails.
                try {
                    keychain.deleteAll();
                } catch (const std::exception&) {
                }
            },
    };
}

LastFMKeychainClient LastFMKeychainClient::legacy(ChannelKeychain keychain) {
    auto client = boundTo(keychain);
    client.setSessionKey = [keychain](const std::string& sessionKey) {
        writeLegacy(keychain, sessionKeyItem, sessionKey);
    };
    client.setUsername = [keychain](const std::string& username) {
        writeLegacy(keychain, usernameItem, username);
    };
    // Deletes just the two named items, where the bound client calls deleteAll.
    client.clear = [keychain] {
        plintha::logWarning(legacyCategory, "Auth[legacy]: clear — deleting sessionKey + username");
        keychain.deleteItem(sessionKeyItem);
        keychain.deleteItem(usernameItem);
    };
    return client;
}

ChannelKeychain lastFMLegacyKeychain() {
    return ChannelKeychain::legacy(ChannelType::lastfm, lastFMLegacyKeychainService);
}

LastFMKeychainClient LastFMKeychainClientKey::liveValue() {
    return LastFMKeychainClient::legacy(lastFMLegacyKeychain());
}

// Writes are dropped, so a read after setSessionKey still gives nothing.
LastFMKeychainClient LastFMKeychainClientKey::testValue() {
    return {
        .sessionKey = [] { return std::optional<std::string>(); },
        .username = [] { return std::optional<std::string>(); },
        .isAuthenticated = [] { return false; },
        .setSessionKey = [](const std::string&) {},
        .setUsername = [](const std::string&) {},
        .clear = [] {},
    };
}

} // namespace orvell
