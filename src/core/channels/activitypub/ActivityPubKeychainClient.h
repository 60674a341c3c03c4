#pragma once

#include "core/channels/framework/ChannelKeychain.h"

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// The connected ActivityPub account of one channel instance, as keychain items of the instance:
// "accessToken", "serverURL" (with scheme and host) and "username" (without "@" and server). Every
// operation may be called from any thread and reads the keychain afresh.
struct ActivityPubKeychainClient {
    // Nothing when the item is missing or cannot be read.
    std::function<std::optional<std::string>()> accessToken;
    std::function<std::optional<std::string>()> serverURL;
    std::function<std::optional<std::string>()> username;
    // Whether the token and the server can both be read, whatever their text.
    std::function<bool()> isAuthenticated;
    // "@user@host"; nothing without the user name, or without a server URL that has a host.
    std::function<std::optional<std::string>()> fullHandle;
    // The stored server URL's host alone.
    std::function<std::optional<std::string>()> serverHost;
    // Throw platform::KeychainError.
    std::function<void(const std::string& accessToken)> setAccessToken;
    std::function<void(const std::string& serverURL)> setServerURL;
    std::function<void(const std::string& username)> setUsername;
    // Writes the token, then the server, then the user; the first failing write ends it and is
    // thrown, the items written before it stay written.
    std::function<void(const std::string& accessToken, const std::string& serverURL,
                       const std::string& username)>
        store;
    // Deletes every item of the instance; a failure is logged, never thrown.
    std::function<void()> clear;

    static ActivityPubKeychainClient live(ChannelKeychain keychain);
};

// Live: over the keychain of the instance "activitypub", the type's first instance. Test: holds
// nothing, and its writes do nothing.
struct ActivityPubKeychainClientKey {
    using Value = ActivityPubKeychainClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
