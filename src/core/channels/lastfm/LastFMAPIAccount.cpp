/*
 * Decides which Last.fm API account the application uses and supplies the client for it. A key
 * from the build wins over one the user stored in the keychain, so saving or removing the user's
 * account has no effect on the client while a build key exists. The keychain is read on first need
 * and remembered in `userKey_`, and the client is rebuilt when the key or the origin changes.
 * `mutex_` guards this remembered state.
 */
#include "core/channels/lastfm/LastFMAPIAccount.h"

#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/Log.h"

#include <algorithm>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "LastFMAPIAccounts";
const std::string apiKeyItem = "apiKey";
const std::string sharedSecretItem = "sharedSecret";

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char character) {
        // Without the cast, a byte such as 0xC3 is negative where char is signed and would pass
        // for a control character.
        const auto byte = static_cast<unsigned char>(character);
        return byte < 0x20 || byte == 0x7f;
    });
}

void requireWellFormed(const LastFMAPIKeyPair& pair) {
    if (pair.apiKey.empty() || pair.sharedSecret.empty())
        throw LastFMAPIAccountError(
            "Enter both the API key and the shared secret of your Last.fm API account.");
    if (hasControlCharacter(pair.apiKey) || hasControlCharacter(pair.sharedSecret))
        throw LastFMAPIAccountError(
            "The API key or the shared secret contains a line break or another control "
            "character. Copy them again from your Last.fm API account page.");
}

// Last.fm's code for a signature made with another secret than the key's.
constexpr std::int64_t invalidSignatureCode = 13;

} // namespace

LastFMAPIAccounts::LastFMAPIAccounts(LastFMAPIKeyPair buildKey, std::shared_ptr<platform::Keychain> keychain,
                                     std::function<std::string()> apiOrigin)
    : buildKey_(std::move(buildKey)), keychain_(std::move(keychain)), apiOrigin_(std::move(apiOrigin)),
      service_(plintha::AppDetails::idString() + std::string(keychainService)) {}

// The caller must hold `mutex_`, because this may fill `userKey_`. That member has three states:
// unset is not read yet, set but empty is no stored account, and otherwise it holds the pair. One
// keychain item without the other counts as no account.
LastFMAPIKeyPair LastFMAPIAccounts::keyInForce() const {
    if (!buildKey_.apiKey.empty()) return buildKey_;
    if (!userKey_) {
        try {
            const auto apiKey = keychain_->get(service_, apiKeyItem);
            const auto sharedSecret = keychain_->get(service_, sharedSecretItem);
            userKey_.emplace(apiKey && sharedSecret ? std::optional(LastFMAPIKeyPair{*apiKey, *sharedSecret})
                                                    : std::nullopt);
        } catch (const std::exception& error) {
            plintha::logError(category, error, "Could not read the Last.fm API account from the keychain");
            // `userKey_` stays unset, so the next call reads the keychain again.
            return {};
        }
    }
    return userKey_->value_or(LastFMAPIKeyPair{});
}

LastFMAPIAccountSource LastFMAPIAccounts::source() const {
    if (!buildKey_.apiKey.empty()) return LastFMAPIAccountSource::build;
    std::lock_guard lock(mutex_);
    return keyInForce().apiKey.empty() ? LastFMAPIAccountSource::none : LastFMAPIAccountSource::user;
}

std::shared_ptr<const LastFMAPI> LastFMAPIAccounts::currentAPI() const {
    std::lock_guard lock(mutex_);
    auto pair = keyInForce();
    auto origin = apiOrigin_();
    // Callers share one client until something changes. A replaced client lives on for as long as
    // a caller still holds its pointer.
    if (!api_ || pair != apiKeyPair_ || origin != apiOriginOfAPI_) {
        api_ = std::make_shared<const LastFMAPI>(pair.apiKey, pair.sharedSecret, origin);
        apiKeyPair_ = std::move(pair);
        apiOriginOfAPI_ = std::move(origin);
    }
    return api_;
}

// Tries the pair on Last.fm before storing it, so a refused pair leaves the stored account alone.
// The request runs before the lock is taken, so a slow answer doesn't block currentAPI or source.
void LastFMAPIAccounts::save(const LastFMAPIKeyPair& pair, std::stop_token stop) const {
    requireWellFormed(pair);
    try {
        // auth.getToken is signed: Last.fm answers it only for a known key and its own secret.
        LastFMAPI(pair.apiKey, pair.sharedSecret, apiOrigin_()).getToken(std::move(stop));
    } catch (const HttpRequestError& error) {
        const auto refusal = LastFMAPI::lastFMError(error);
        const bool refused = refusal.errorCase() == LastFMError::Case::apiError;
        if (refused && refusal.code() == LastFMAPI::invalidAPIKeyCode)
            throw LastFMAPIAccountError("Last.fm does not know this API key.");
        if (refused && refusal.code() == invalidSignatureCode)
            throw LastFMAPIAccountError(
                "Last.fm refused the shared secret: it does not belong to this API key.");
        // An outage or a network failure says nothing about the pair, so the original error goes
        // on to the caller.
        throw;
    }
    std::lock_guard lock(mutex_);
    keychain_->set(service_, apiKeyItem, pair.apiKey);
    keychain_->set(service_, sharedSecretItem, pair.sharedSecret);
    userKey_.emplace(pair);
    plintha::log(category, "Saved the user's own Last.fm API account");
}

void LastFMAPIAccounts::remove() const {
    std::lock_guard lock(mutex_);
    keychain_->removeAll(service_);
    // Records "no account" rather than "not read", which reset() would mean, so the next lookup
    // doesn't go to the keychain.
    userKey_.emplace(std::nullopt);
    plintha::log(category, "Removed the user's own Last.fm API account");
}

} // namespace orvell
