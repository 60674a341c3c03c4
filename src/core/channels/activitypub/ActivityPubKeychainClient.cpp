/*
 * Builds the set of functions through which the rest of the program reads and writes one
 * instance's ActivityPub account. The live version binds each function to a copy of the given
 * keychain and derives the handle, the host and the login state from the three stored items at
 * each call. The test version has the same shape but keeps nothing.
 */
#include "core/channels/activitypub/ActivityPubKeychainClient.h"

#include "core/channels/scrobbling/KeychainCredentials.h"
#include "platform/keychain/KeychainError.h"
#include "plintha/urls/URLComponents.h"

#include <exception>
#include <utility>

namespace orvell {

namespace {

// Readers and writers share these names. Changing one would make accounts that are already stored
// look disconnected or incomplete.
const std::string accessTokenKey = "accessToken";
const std::string serverURLKey = "serverURL";
const std::string usernameKey = "username";

std::optional<std::string> hostOf(const std::optional<std::string>& serverURL) {
    if (!serverURL) return std::nullopt;
    const auto components = plintha::URLComponents::parse(*serverURL);
    if (!components || components->host().empty()) return std::nullopt;
    return components->host();
}

} // namespace

ActivityPubKeychainClient ActivityPubKeychainClient::live(ChannelKeychain keychain) {
    // The inner lambda copies both the keychain and the key, because it outlives this call and the
    // key parameter is only a reference.
    const auto item = [keychain](const std::string& key) {
        return [keychain, key] { return readCredential(keychain, key); };
    };
    const auto setter = [keychain](const std::string& key) {
        return [keychain, key](const std::string& value) { keychain.set(value, key); };
    };
    return {
        .accessToken = item(accessTokenKey),
        .serverURL = item(serverURLKey),
        .username = item(usernameKey),
        .isAuthenticated =
            [keychain] {
                // Tests whether the items are present, not what they contain, so an empty token
                // still counts as authenticated.
                return readCredential(keychain, accessTokenKey) && readCredential(keychain, serverURLKey);
            },
        .fullHandle = [keychain]() -> std::optional<std::string> {
            const auto username = readCredential(keychain, usernameKey);
            if (!username) return std::nullopt;
            const auto host = hostOf(readCredential(keychain, serverURLKey));
            if (!host) return std::nullopt;
            return "@" + *username + "@" + *host;
        },
        .serverHost = [keychain] { return hostOf(readCredential(keychain, serverURLKey)); },
        .setAccessToken = setter(accessTokenKey),
        .setServerURL = setter(serverURLKey),
        .setUsername = setter(usernameKey),
        .store =
            [keychain](const std::string& accessToken, const std::string& serverURL,
                       const std::string& username) {
                // The token goes first, so a failure at the server URL leaves a new token beside
                // whatever server and user were stored before.
                keychain.set(accessToken, accessTokenKey);
                keychain.set(serverURL, serverURLKey);
                keychain.set(username, usernameKey);
            },
        .clear =
            [keychain] {
                try {
                    keychain.deleteAll();
                } catch (const std::exception&) {
                    // deleteAll logged it; the caller goes on as if the items were gone.
                }
            },
    };
}

ActivityPubKeychainClient ActivityPubKeychainClientKey::liveValue() {
    return ActivityPubKeychainClient::live(ChannelKeychain(ChannelInstanceID{"activitypub"}));
}

// fullHandle and serverHost are stubbed as well, since nothing here derives them from the other
// functions; a test that overrides username must also set fullHandle if it needs one.
ActivityPubKeychainClient ActivityPubKeychainClientKey::testValue() {
    const auto nothing = [] { return std::optional<std::string>(); };
    const auto ignore = [](const std::string&) {};
    return {
        .accessToken = nothing,
        .serverURL = nothing,
        .username = nothing,
        .isAuthenticated = [] { return false; },
        .fullHandle = nothing,
        .serverHost = nothing,
        .setAccessToken = ignore,
        .setServerURL = ignore,
        .setUsername = ignore,
        .store = [](const std::string&, const std::string&, const std::string&) {},
        .clear = [] {},
    };
}

} // namespace orvell
