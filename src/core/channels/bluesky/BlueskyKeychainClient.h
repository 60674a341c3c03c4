#pragma once

#include "core/channels/framework/ChannelKeychain.h"

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// The signed-in Bluesky account in a channel instance's keychain: the items "accessToken",
// "refreshToken", "handle", "did", "serviceURL" (the PDS) and "appPassword". Every operation is
// synchronous and safe from any thread.
struct BlueskyKeychainClient {
    // Each item's text; nothing when it is missing or cannot be read.
    std::function<std::optional<std::string>()> accessToken;
    std::function<std::optional<std::string>()> refreshToken;
    std::function<std::optional<std::string>()> handle;
    std::function<std::optional<std::string>()> did;
    std::function<std::optional<std::string>()> serviceURL;
    // "accessToken" and "handle" can both be read, whatever they hold.
    std::function<bool()> isAuthenticated;
    // Writes the six items in this order; the first write that fails throws its
    // platform::KeychainError, leaving the items before it written and those after it as they were.
    std::function<void(const std::string& accessToken, const std::string& refreshToken,
                       const std::string& handle, const std::string& did, const std::string& serviceURL,
                       const std::string& appPassword)>
        store;
    // Removes every item of the store; a failure is logged and otherwise ignored.
    std::function<void()> clear;

    static BlueskyKeychainClient live(ChannelKeychain keychain);
};

// Live: the store of the instance "bluesky", the one account the Bluesky client signs in with.
// Test: reads nothing, is not authenticated, stores and clears nothing.
struct BlueskyKeychainClientKey {
    using Value = BlueskyKeychainClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
