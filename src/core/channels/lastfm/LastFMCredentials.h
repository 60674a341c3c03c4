#pragma once

#include "core/channels/framework/ChannelKeychain.h"

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// The Last.fm session key ("sessionKey") and user name ("username") of an account, as the login
// stores them. Every closure may be called from any thread.
struct LastFMKeychainClient {
    // Nothing when the item is missing or cannot be read.
    std::function<std::optional<std::string>()> sessionKey;
    std::function<std::optional<std::string>()> username;
    // Whether a session key can be read, whatever its text.
    std::function<bool()> isAuthenticated;
    // Throw platform::KeychainError.
    std::function<void(const std::string& sessionKey)> setSessionKey;
    std::function<void(const std::string& username)> setUsername;
    // Removes both items; never fails.
    std::function<void()> clear;

    // Over the items of one channel instance; clearing deletes all of the instance's items.
    static LastFMKeychainClient boundTo(ChannelKeychain keychain);
    // Over the application-wide store of the time before channel instances (`keychain`), with
    // log lines.
    static LastFMKeychainClient legacy(ChannelKeychain keychain);
};

// The keychain service, after the bundle identifier, of the time before channel instances.
inline const std::string lastFMLegacyKeychainService = ".LastFM";

// The store of the time before channel instances, which the diagnostics report and the launch
// migration still read.
ChannelKeychain lastFMLegacyKeychain();

// Live: the legacy store. Test: keeps nothing and never fails.
struct LastFMKeychainClientKey {
    using Value = LastFMKeychainClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
