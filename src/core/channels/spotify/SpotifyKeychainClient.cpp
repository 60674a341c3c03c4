/*
 * Builds the Spotify account's keychain access as a set of closures: live ones over one channel
 * instance's keychain, and inert ones for tests. Reads go through readableItem, which turns a
 * keychain failure into nothing, while the storing and setting closures let the exception reach
 * the caller.
 */
#include "core/channels/spotify/SpotifyKeychainClient.h"

#include "core/channels/spotify/OAuthTokenProvider.h"
#include "platform/keychain/KeychainError.h"

#include <utility>

namespace orvell {

std::optional<std::string> readableItem(const ChannelKeychain& keychain, const std::string& key) {
    try {
        return keychain.string(key);
    } catch (const platform::KeychainError&) {
        // A failing keychain looks the same as a missing item from here on; exceptions of other
        // types still pass through.
        return std::nullopt;
    }
}

SpotifyKeychainClient SpotifyKeychainClient::live(ChannelKeychain keychain) {
    // Each closure captures its own copy of the keychain object, so the client stays usable after
    // the argument is gone.
    return {
        .hasCredentials = [keychain] { return readableItem(keychain, "accessToken").has_value(); },
        .storeTokens =
            [keychain](const std::string& accessToken, const std::optional<std::string>& refreshToken,
                       platform::Date expiresAt) {
                keychain.set(accessToken, "accessToken");
                if (refreshToken) keychain.set(*refreshToken, "refreshToken");
                // If this write fails, the new access token is already stored beside the previous
                // expiry.
                keychain.set(tokenExpiryText(expiresAt), "tokenExpiresAt");
            },
        .clearCredentials =
            [keychain] {
                for (const auto* key : {"accessToken", "refreshToken", "tokenExpiresAt", "userID", "username"})
                    keychain.deleteItem(key);
            },
        .clientID = [keychain] { return readableItem(keychain, "clientID"); },
        .userID = [keychain] { return readableItem(keychain, "userID"); },
        .username = [keychain] { return readableItem(keychain, "username"); },
        .setUserID = [keychain](const std::string& userID) { keychain.set(userID, "userID"); },
        .setUsername = [keychain](const std::string& username) { keychain.set(username, "username"); },
    };
}

SpotifyKeychainClient SpotifyKeychainClientKey::liveValue() {
    return SpotifyKeychainClient::live(ChannelKeychain(ChannelInstanceID{"spotify"}));
}

SpotifyKeychainClient SpotifyKeychainClientKey::testValue() {
    // The closures share no state: hasCredentials stays false even after storeTokens was called.
    return {
        .hasCredentials = [] { return false; },
        .storeTokens = [](const std::string&, const std::optional<std::string>&, platform::Date) {},
        .clearCredentials = [] {},
        .clientID = [] { return std::optional<std::string>(testClientID); },
        .userID = [] { return std::optional<std::string>(); },
        .username = [] { return std::optional<std::string>(); },
        .setUserID = [](const std::string&) {},
        .setUsername = [](const std::string&) {},
    };
}

} // namespace orvell
