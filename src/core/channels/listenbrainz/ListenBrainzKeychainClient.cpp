/*
 * Builds the set of closures through which code outside the channel reads and writes the default
 * instance's ListenBrainz token and user name. Reads go through readCredential, while writes go
 * straight to the keychain, so their errors reach the caller.
 */
#include "core/channels/listenbrainz/ListenBrainzKeychainClient.h"

#include "core/channels/scrobbling/KeychainCredentials.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

namespace {
// These names are part of the stored data: after a change to either, existing items would no
// longer be found.
const std::string userTokenKey = "userToken";
const std::string usernameKey = "username";
} // namespace

ListenBrainzKeychainClient ListenBrainzKeychainClient::live(ChannelKeychain keychain) {
    // Each closure captures its own copy of the keychain object, so the client does not depend on
    // the lifetime of the argument.
    return {
        .userToken = [keychain] { return readCredential(keychain, userTokenKey); },
        .username = [keychain] { return readCredential(keychain, usernameKey); },
        .isAuthenticated = [keychain] { return readCredential(keychain, userTokenKey).has_value(); },
        .setUserToken = [keychain](const std::string& token) { keychain.set(token, userTokenKey); },
        .setUsername = [keychain](const std::string& username) { keychain.set(username, usernameKey); },
        .clear =
            [keychain] {
                // Nothing is caught here, so the promise that clearing never fails rests on
                // deleteItem not throwing.
                keychain.deleteItem(userTokenKey);
                keychain.deleteItem(usernameKey);
            },
    };
}

ChannelKeychain listenBrainzLegacyKeychain() {
    return ChannelKeychain::legacy(ChannelType::listenbrainz, listenBrainzLegacyKeychainService);
}

ListenBrainzKeychainClient ListenBrainzKeychainClientKey::liveValue() {
    return ListenBrainzKeychainClient::live(ChannelKeychain(ChannelInstanceID{"listenbrainz"}));
}

ListenBrainzKeychainClient ListenBrainzKeychainClientKey::testValue() {
    // The closures that return something carry a fallback answer; the setters have nothing to
    // return.
    return {
        .userToken = platform::unimplemented<std::optional<std::string>()>(
            "ListenBrainzKeychainClient.userToken", std::nullopt),
        .username = platform::unimplemented<std::optional<std::string>()>(
            "ListenBrainzKeychainClient.username", std::nullopt),
        .isAuthenticated =
            platform::unimplemented<bool()>("ListenBrainzKeychainClient.isAuthenticated", false),
        .setUserToken =
            platform::unimplemented<void(const std::string&)>("ListenBrainzKeychainClient.setUserToken"),
        .setUsername =
            platform::unimplemented<void(const std::string&)>("ListenBrainzKeychainClient.setUsername"),
        .clear = [] { platform::reportUnimplemented("ListenBrainzKeychainClient.clear"); },
    };
}

} // namespace orvell
