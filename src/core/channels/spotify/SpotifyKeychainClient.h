#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "platform/foundation/Date.h"

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// The connected Spotify account in a channel instance's keychain: the user's own application
// ("clientID", "clientSecret", written by the configuration view), the user tokens
// ("accessToken", "refreshToken", "tokenExpiresAt") and the account's "userID" and "username".
// Every operation is synchronous and safe from any thread.
struct SpotifyKeychainClient {
    // Whether "accessToken" can be read, whatever it holds.
    std::function<bool()> hasCredentials;
    // Writes the access token, the refresh token when one is given (else the stored one stays) and
    // the expiry, in this order; the first write that fails throws its platform::KeychainError,
    // keeping the items written before it.
    std::function<void(const std::string& accessToken, const std::optional<std::string>& refreshToken,
                       platform::Date expiresAt)>
        storeTokens;
    // Removes the tokens, the expiry, the user ID and name; keeps the application's ID and secret.
    // A failure is logged and otherwise ignored.
    std::function<void()> clearCredentials;
    // Each item's text; nothing when it is missing or cannot be read.
    std::function<std::optional<std::string>()> clientID;
    std::function<std::optional<std::string>()> userID;
    std::function<std::optional<std::string>()> username;
    // Throw platform::KeychainError.
    std::function<void(const std::string& userID)> setUserID;
    std::function<void(const std::string& username)> setUsername;

    static SpotifyKeychainClient live(ChannelKeychain keychain);
};

// Live: the store of the instance "spotify"; a view that configures another instance supplies
// the client of that instance's keychain. Test: no credentials, a placeholder client ID, writes
// that do nothing.
struct SpotifyKeychainClientKey {
    using Value = SpotifyKeychainClient;
    static Value liveValue();
    static Value testValue();

    static constexpr const char* testClientID = "test-client-id";
};

// The item text, nothing when missing or unreadable.
std::optional<std::string> readableItem(const ChannelKeychain& keychain, const std::string& key);

} // namespace orvell
