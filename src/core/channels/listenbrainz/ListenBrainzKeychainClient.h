#pragma once

#include "core/channels/framework/ChannelKeychain.h"

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// The credentials of the default ListenBrainz instance ("listenbrainz"), for those outside the
// channel that need them (the enrichment queue). Further instances keep theirs only in their own
// keychain items. Every closure may be called from any thread.
struct ListenBrainzKeychainClient {
    // Nothing when the item is missing or cannot be read.
    std::function<std::optional<std::string>()> userToken;
    std::function<std::optional<std::string>()> username;
    // Whether a token can be read, whatever its text (an empty one counts).
    std::function<bool()> isAuthenticated;
    // Throw platform::KeychainError.
    std::function<void(const std::string& token)> setUserToken;
    std::function<void(const std::string& username)> setUsername;
    // Deletes the token, then the user name; never fails.
    std::function<void()> clear;

    // Over the items of `keychain`, the default instance's in the live value.
    static ListenBrainzKeychainClient live(ChannelKeychain keychain);
};

// The keychain service, after the bundle identifier, of the time before channel instances.
inline const std::string listenBrainzLegacyKeychainService = ".ListenBrainz";

// The store of the time before channel instances, which only the diagnostics report still reads.
ChannelKeychain listenBrainzLegacyKeychain();

// Live: over the keychain of the instance "listenbrainz". Test: every closure unimplemented.
struct ListenBrainzKeychainClientKey {
    using Value = ListenBrainzKeychainClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
