/*
 * Signs the user in to Spotify with the OAuth authorization code flow and PKCE. Connecting creates
 * a verifier and a state value, opens the authorization page and waits; the callback is matched
 * against that state, its code is exchanged for tokens, and the tokens go to the keychain before
 * the profile is fetched. The status in State acts as the gate: callbacks and network answers that
 * arrive in a status that does not expect them are dropped. Network calls run as effects, whose
 * failures come back as actions.
 */
#include "core/features/spotifylogin/SpotifyAuthFeature.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/UUID.h"
#include "platform/http/HttpUrl.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/urls/URLComponents.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace orvell {

using Feature = SpotifyAuthFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

namespace {

constexpr std::string_view category = "SpotifyAuthFeature";

// Base64 in the URL alphabet: + becomes -, / becomes _, and the = padding is dropped. 32 bytes
// give 44 characters of plain base64 with one =, so 43 remain, the shortest verifier PKCE allows.
std::string base64URL(std::span<const std::uint8_t> bytes) {
    auto text = platform::base64Encoded(bytes);
    std::string encoded;
    for (const char c : text) {
        if (c == '=') continue;
        encoded += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return encoded;
}

// The value of the first query item named `name`; nothing without one or when it has no value.
std::optional<std::string> firstQueryValue(const std::optional<std::string>& query, std::string_view name) {
    if (!query) return std::nullopt;
    std::string_view rest = *query;
    // For code=ab&state=x the first & is at 7, so the item is code=ab and 8 characters are removed
    // before the next round. In the last item end is npos, and substr takes the whole rest.
    while (true) {
        const auto end = rest.find('&');
        const auto item = rest.substr(0, end);
        const auto equals = item.find('=');
        // Names are decoded before they are compared. Without an = the whole item counts as the
        // name, and a match then gives nothing and ends the search.
        if (platform::HttpUrl::percentDecode(item.substr(0, equals)) == name) {
            if (equals == std::string_view::npos) return std::nullopt;
            return platform::HttpUrl::percentDecode(item.substr(equals + 1));
        }
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
}

std::string text(std::string_view key, std::string_view english, std::string_view comment) {
    return platform::localized(key, english, comment);
}

std::string invalidCallbackText() {
    return text(
        "channel.spotify.auth.invalidCallback", "OAuth callback invalid: state mismatch or missing code",
        "Authorization error when the Spotify OAuth callback is invalid. OAuth is a protected protocol "
        "term and must remain verbatim.");
}

Effect openInBrowser(OpenURLClient openURL, std::string url) {
    return Effect::run([openURL = std::move(openURL), url = std::move(url)](Send, std::stop_token) {
        // The block owns copies of the client and the address, as the effect's closure may be gone
        // when the main queue runs it.
        platform::MainQueue::shared().post([openURL, url] { openURL.open(url); });
    });
}

Effect exchangeCode(SpotifyClient client, std::string code, std::string verifier, std::string clientID) {
    return Effect::run([client = std::move(client), code = std::move(code), verifier = std::move(verifier),
                        clientID = std::move(clientID)](Send send, std::stop_token stop) {
        try {
            // OAuth requires the redirect URI here to equal the one sent to the authorization
            // page, so both places use the same constant.
            send(Feature::TokensReceived{
                client.exchangeCode(code, verifier, Feature::redirectURI, clientID, stop)});
        } catch (const std::exception& error) {
            send(Feature::TokenExchangeFailed{error.what()});
        }
    });
}

Effect fetchProfile(SpotifyClient client, std::string accessToken) {
    return Effect::run(
        [client = std::move(client), accessToken = std::move(accessToken)](Send send, std::stop_token stop) {
            try {
                const auto profile = client.getCurrentUser(accessToken, stop);
                send(Feature::UserProfileFetched{profile.id, profile.displayName});
            } catch (const std::exception& error) {
                plintha::logWarning(category, std::string("Failed to fetch user profile: ") + error.what());
                // A failed profile request does not undo the login: the empty action leaves the
                // account connected without a name.
                send(Feature::UserProfileFetched{});
            }
        });
}

Effect announceConfigurationChange(std::shared_ptr<ChannelConfigurationState> configurationState) {
    return Effect::run([configurationState = std::move(configurationState)](Send, std::stop_token) {
        configurationState->notifyConfigurationChanged();
    });
}

// Verifier and state value belong to one login attempt, so they are dropped when it succeeds,
// fails or is cancelled. The status is left for the caller to set.
void endLogin(Feature::State& state) {
    state.codeVerifier.reset();
    state.expectedState.reset();
}

template <typename Setter>
void writeIgnoringFailure(const Setter& set, const std::optional<std::string>& value) {
    if (!value) return;
    try {
        set(*value);
    } catch (const std::exception&) {
        // The account works without its names; the view shows them when it can.
    }
}

} // namespace

std::string SpotifyAuthFeature::randomCodeVerifier() {
    std::array<std::uint8_t, 32> bytes{};
    // RAND_bytes returns 1 on success. With another result the array must not become a verifier,
    // as it may still be zeros, so this throws.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("the secure random generator failed");
    return base64URL(bytes);
}

std::string SpotifyAuthFeature::randomState() {
    return platform::UUID::random().toString();
}

// The S256 form of PKCE: the SHA-256 digest of the verifier's text, not of the random bytes behind
// it, in URL base64. The authorization page gets this digest; the verifier itself is first sent
// with the code exchange.
std::string SpotifyAuthFeature::codeChallenge(const std::string& verifier) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64URL(digest);
}

std::string SpotifyAuthFeature::authorizationURL(const std::string& accountsOrigin,
                                                 const std::string& clientID, const std::string& challenge,
                                                 const std::string& state) {
    const std::pair<const char*, std::string> items[] = {
        {"client_id", clientID}, {"response_type", "code"},         {"redirect_uri", redirectURI},
        {"scope", scopes},       {"code_challenge_method", "S256"}, {"code_challenge", challenge},
        {"state", state},
    };
    std::string url = accountsOrigin + "/authorize";
    // The first item gets ? and the later ones &, giving
    // /authorize?client_id=...&response_type=code and so on. Values are escaped, since a redirect
    // URI contains reserved characters.
    char separator = '?';
    for (const auto& [name, value] : items) {
        url += separator + std::string(name) + "=" + SpotifyAPI::queryEscaped(value);
        separator = '&';
    }
    return url;
}

Effect SpotifyAuthFeature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, OnAppear>) {
                // Without stored credentials the status is left alone, so a login under way or its
                // error message survives the view coming back.
                if (keychain.hasCredentials()) {
                    state.status = Connected{};
                    state.userID = keychain.userID();
                    state.username = keychain.username();
                }
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, ConnectButtonTapped>) {
                const auto clientID = keychain.clientID();
                if (!clientID) {
                    state.status = Failed{
                        text("channel.spotify.auth.missingClientID.credentials",
                             "Missing Spotify client ID — verify your API credentials first",
                             "Authorization error when no Spotify client ID is saved. Direct the user to "
                             "verify API credentials. Spotify and API are protected terms and must remain "
                             "verbatim.")};
                    return Effect::none();
                }
                std::string verifier;
                try {
                    verifier = generateCodeVerifier();
                } catch (const std::exception& error) {
                    plintha::logWarning(category,
                                        std::string("Could not create a code verifier: ") + error.what());
                    state.status =
                        Failed{text("channel.spotify.auth.randomUnavailable",
                                    "Could not create a secure login request. Please try again.",
                                    "Authorization error when the system's secure random generator "
                                    "fails.")};
                    return Effect::none();
                }
                const auto stateValue = generateState();
                // Both values are saved before the page opens, as the callback is checked against
                // them. A new attempt overwrites them, so a callback from an earlier page no
                // longer matches.
                state.codeVerifier = verifier;
                state.expectedState = stateValue;
                state.status = AwaitingBrowserAuth{};
                return openInBrowser(openURL, authorizationURL(accountsOrigin, *clientID,
                                                               codeChallenge(verifier), stateValue))
                    .cancellable(CancelID::auth);
            } else if constexpr (std::is_same_v<Step, CancelAuthTapped>) {
                // Going back to Idle also makes a late callback or token answer fail the status
                // checks in the branches below.
                endLogin(state);
                state.status = Idle{};
                return Effect::cancel(CancelID::auth);
            } else if constexpr (std::is_same_v<Step, OAuthCallbackReceived>) {
                // A callback delivered twice finds ExchangingToken the second time and is ignored,
                // so the code is exchanged once.
                if (!std::holds_alternative<AwaitingBrowserAuth>(state.status)) return Effect::none();
                const auto components = plintha::URLComponents::parse(step.url);
                const auto query = components ? components->query : std::nullopt;
                const auto code = firstQueryValue(query, "code");
                const auto returnedState = firstQueryValue(query, "state");
                // Refusing access on the Spotify page is a choice and not an error. It has to be
                // tested before the code check, which would otherwise report the missing code as
                // an invalid callback.
                if (firstQueryValue(query, "error") == "access_denied") {
                    endLogin(state);
                    state.status = Idle{};
                    return Effect::none();
                }
                // The returned state must equal the one created for this login, which ties the
                // callback to the page opened here. With abc expected, state=abc and a code go on;
                // state=abd, or no code, ends the login.
                if (!code || !returnedState || !state.expectedState ||
                    *returnedState != *state.expectedState) {
                    endLogin(state);
                    state.status = Failed{invalidCallbackText()};
                    return Effect::none();
                }
                if (!state.codeVerifier) {
                    state.expectedState.reset();
                    state.status =
                        Failed{text("channel.spotify.auth.missingPKCEVerifier", "Missing PKCE code verifier",
                                    "Authorization error when the Spotify PKCE verifier is unavailable. "
                                    "Spotify and PKCE are protected protocol terms and must remain "
                                    "verbatim.")};
                    return Effect::none();
                }
                const auto clientID = keychain.clientID();
                if (!clientID) {
                    endLogin(state);
                    state.status =
                        Failed{text("channel.spotify.auth.missingClientID", "Missing Spotify client ID",
                                    "Authorization error when no Spotify client ID is available. "
                                    "Spotify is a protected service name and must remain verbatim.")};
                    return Effect::none();
                }
                // The verifier stays in State during the exchange and is cleared when the answer
                // arrives; the effect works with its own copy.
                state.status = ExchangingToken{};
                return exchangeCode(spotifyClient, *code, *state.codeVerifier, *clientID)
                    .cancellable(CancelID::auth);
            } else if constexpr (std::is_same_v<Step, TokensReceived>) {
                // After a cancel or disconnect the status is Idle, so tokens that still arrive are
                // not stored.
                if (!std::holds_alternative<ExchangingToken>(state.status)) return Effect::none();
                endLogin(state);
                try {
                    keychain.storeTokens(step.tokens.accessToken, step.tokens.refreshToken,
                                         now.now() + std::chrono::seconds(step.tokens.expiresIn));
                } catch (const std::exception& error) {
                    // A failed write may have left part of the credentials behind; they are
                    // cleared so that a later OnAppear does not take them for a login.
                    keychain.clearCredentials();
                    state.status = Failed{error.what()};
                    return Effect::none();
                }
                state.status = Connected{};
                // The profile request shares the id of the login effects, so a disconnect cancels
                // it as well; the announcement is outside that id.
                return Effect::merge(
                    announceConfigurationChange(configurationState),
                    fetchProfile(spotifyClient, step.tokens.accessToken).cancellable(CancelID::auth));
            } else if constexpr (std::is_same_v<Step, TokenExchangeFailed>) {
                // The status check comes before clearCredentials: a late failure from an abandoned
                // exchange must not erase what is stored by then.
                if (!std::holds_alternative<ExchangingToken>(state.status)) return Effect::none();
                endLogin(state);
                keychain.clearCredentials();
                state.status = Failed{step.error};
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, UserProfileFetched>) {
                // An answer arriving after a disconnect would otherwise write the names back into
                // the cleared keychain.
                if (!std::holds_alternative<Connected>(state.status)) return Effect::none();
                writeIgnoringFailure(keychain.setUserID, step.id);
                writeIgnoringFailure(keychain.setUsername, step.displayName);
                state.userID = step.id;
                state.username = step.displayName;
                return Effect::none();
            } else {
                static_assert(std::is_same_v<Step, DisconnectTapped>);
                keychain.clearCredentials();
                endLogin(state);
                state.status = Idle{};
                state.userID.reset();
                state.username.reset();
                // A login still running would otherwise store its tokens after the sign-out.
                return Effect::merge(Effect::cancel(CancelID::auth),
                                     announceConfigurationChange(configurationState));
            }
        },
        action);
}

namespace {

std::string lengthOf(const std::optional<std::string>& secret) {
    return secret ? "length " + std::to_string(secret->size()) : "none";
}

} // namespace

// User ID and username appear as they are, while the verifier and state value are reduced to their
// lengths, such as length 43, to keep them out of the text.
std::string describe(const SpotifyAuthFeature::State& state) {
    return "status=" + loginStatusText(state.status) + ", userID=" + state.userID.value_or("none") +
           ", username=" + state.username.value_or("none") + ", codeVerifier " +
           lengthOf(state.codeVerifier) + ", expectedState " + lengthOf(state.expectedState);
}

std::string describe(const SpotifyAuthFeature::TokensReceived& action) {
    return "TokensReceived(access token " + lengthOf(action.tokens.accessToken) + ", refresh token " +
           lengthOf(action.tokens.refreshToken) + ", expiresIn " + std::to_string(action.tokens.expiresIn) +
           ")";
}

std::string describe(const SpotifyAuthFeature::OAuthCallbackReceived& action) {
    // The callback URL can contain the authorization code, so its length stands in for it.
    return "OAuthCallbackReceived(url length " + std::to_string(action.url.size()) + ")";
}

} // namespace orvell
