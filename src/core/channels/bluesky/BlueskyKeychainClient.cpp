/*
 * Turns a channel keychain into a bundle of callables that read, write and clear one signed-in
 * account. live() gives each callable its own copy of the keychain object, so the bundle keeps
 * working after the argument is gone. The instance key picks the live keychain or an inert bundle
 * that touches none.
 */
#include "core/channels/bluesky/BlueskyKeychainClient.h"

#include "core/channels/scrobbling/KeychainCredentials.h"

#include <exception>
#include <utility>

namespace orvell {

BlueskyKeychainClient BlueskyKeychainClient::live(ChannelKeychain keychain) {
    // Makes one reader per item. The key is kept as a pointer, not copied as text, so it must
    // outlive the client; the string literals passed below do.
    const auto reader = [keychain](const char* key) {
        return [keychain, key] { return readCredential(keychain, key); };
    };
    return {
        .accessToken = reader("accessToken"),
        .refreshToken = reader("refreshToken"),
        .handle = reader("handle"),
        .did = reader("did"),
        .serviceURL = reader("serviceURL"),
        .isAuthenticated =
            [keychain] {
                // has_value() tests presence, so an empty token still counts as signed in.
                return readCredential(keychain, "accessToken").has_value() &&
                       readCredential(keychain, "handle").has_value();
            },
        .store =
            [keychain](const std::string& accessToken, const std::string& refreshToken,
                       const std::string& handle, const std::string& did, const std::string& serviceURL,
                       const std::string& appPassword) {
                // An exception from set() passes to the caller, unlike a failure in clear.
                keychain.set(accessToken, "accessToken");
                keychain.set(refreshToken, "refreshToken");
                keychain.set(handle, "handle");
                keychain.set(did, "did");
                keychain.set(serviceURL, "serviceURL");
                keychain.set(appPassword, "appPassword");
            },
        .clear =
            [keychain] {
                try {
                    keychain.deleteAll();
                } catch (const std::exception&) {
                    // deleteAll() has logged the failure; signing out goes on regardless.
                }
            },
    };
}

BlueskyKeychainClient BlueskyKeychainClientKey::liveValue() {
    return BlueskyKeychainClient::live(ChannelKeychain(ChannelInstanceID{"bluesky"}));
}

BlueskyKeychainClient BlueskyKeychainClientKey::testValue() {
    // One lambda fits all five readers, since each field stores its own copy.
    const auto none = [] { return std::optional<std::string>(); };
    return {
        .accessToken = none,
        .refreshToken = none,
        .handle = none,
        .did = none,
        .serviceURL = none,
        .isAuthenticated = [] { return false; },
        .store = [](const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&, const std::string&) {},
        .clear = [] {},
    };
}

} // namespace orvell
