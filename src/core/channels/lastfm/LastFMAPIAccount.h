#pragma once

#include "core/channels/lastfm/LastFMAPI.h"
#include "platform/keychain/Keychain.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace orvell {

// An API account of Last.fm's: the key that names an application and the secret it signs with.
struct LastFMAPIKeyPair {
    std::string apiKey;
    std::string sharedSecret;

    friend bool operator==(const LastFMAPIKeyPair&, const LastFMAPIKeyPair&) = default;
};

// Whose API account the Last.fm calls are signed with.
enum class LastFMAPIAccountSource {
    // The one this build was made with.
    build,
    // The user's own, entered in the Last.fm pane.
    user,
    // None: every call fails before a request.
    none,
};

// A key pair the user entered that cannot be used; what() says why in words for the pane.
class LastFMAPIAccountError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The API account of every Last.fm call. A key given at build time wins; a build without one (every
// build from source) uses the user's own API account, kept in the keychain, never in settings
// files. A key saved or removed takes effect with the next call. Thread-safe.
class LastFMAPIAccounts {
public:
    // `apiOrigin` is read for each new API object, so a changed origin setting applies too.
    LastFMAPIAccounts(LastFMAPIKeyPair buildKey, std::shared_ptr<platform::Keychain> keychain,
                      std::function<std::string()> apiOrigin);

    // The keychain service of the user's API account, after the bundle identifier.
    static constexpr std::string_view keychainService = ".LastFM.APIAccount";

    LastFMAPIAccountSource source() const;
    // The client signed with the account in force now; one without a key when there is none.
    std::shared_ptr<const LastFMAPI> currentAPI() const;

    // Checks the pair with a signed call against the Last.fm origin, then stores it. Throws
    // LastFMAPIAccountError for a pair that is malformed (before any request) or that Last.fm
    // refuses, and the request's own error when Last.fm cannot be asked; nothing is stored then.
    void save(const LastFMAPIKeyPair& pair, std::stop_token stop) const;
    // Forgets the user's API account; throws platform::KeychainError when the keychain refuses.
    void remove() const;

private:
    // The key pair in force; the caller holds the mutex.
    LastFMAPIKeyPair keyInForce() const;

    const LastFMAPIKeyPair buildKey_;
    const std::shared_ptr<platform::Keychain> keychain_;
    const std::function<std::string()> apiOrigin_;
    const std::string service_;
    mutable std::mutex mutex_;
    // The user's key pair as last read from the keychain or saved; none before the first read and
    // after a read that failed, so that the next call asks the keychain again.
    mutable std::optional<std::optional<LastFMAPIKeyPair>> userKey_;
    // The client of the last call and what it was made for.
    mutable std::shared_ptr<const LastFMAPI> api_;
    mutable LastFMAPIKeyPair apiKeyPair_;
    mutable std::string apiOriginOfAPI_;
};

} // namespace orvell
