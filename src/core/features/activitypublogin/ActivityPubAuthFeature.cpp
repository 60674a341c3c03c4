/*
 * Runs the login to an ActivityPub server as a state machine: reduce changes the state and returns
 * effects, and the effects send actions back. A login goes from Connecting through
 * AwaitingBrowserAuth and ExchangingToken to Connected, or ends in Failed. The pending login made
 * at the start is kept in the state until then, because both the check of the callback and the
 * token exchange need it. The login's effects share one cancel identifier, so cancelling, failing
 * or disconnecting ends them together. Changes to the stored account are announced through the
 * configuration state.
 */
#include "core/features/activitypublogin/ActivityPubAuthFeature.h"

#include "core/channels/activitypub/ActivityPubError.h"
#include "core/channels/http/ServiceLog.h"
#include "core/events/AppEvents.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/events/EventBus.h"
#include "platform/http/HttpError.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLComponents.h"
#include "plintha/urls/URLExtensions.h"

#include <condition_variable>
#include <mutex>
#include <type_traits>
#include <utility>

namespace orvell {

using Feature = ActivityPubAuthFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

namespace {

constexpr std::string_view category = "ActivityPubAuthFeature";
constexpr std::size_t longDescription = 100;

// Lets a log show whether a secret is present and how long it is, in bytes, without showing the
// secret.
std::string length(const std::string& secret) {
    return std::to_string(secret.size());
}

// The client is captured by copy, so the effect does not depend on the caller's reference.
// Unusable input and a failed start take the same way out: both are caught here and arrive as
// AuthFailed with a text to show.
Effect connect(const ActivityPubClient& client, std::string input) {
    return Effect::run([client, input = std::move(input)](Send send, std::stop_token stop) {
        try {
            const auto serverURL = client.parseServerInput(input);
            send(Feature::OAuthStarted{client.startOAuth(serverURL, stop)});
        } catch (const std::exception& error) {
            send(Feature::AuthFailed{Feature::message(error)});
        }
    });
}

// Opens the authorization page, then passes every callback the login route announces to the
// feature until cancelled. The page opens only once the route is listened to, so no callback can
// come before. The browser's answer is not awaited: a page that did not open is for the user to
// notice, who can connect again or cancel.
Effect awaitBrowserLogin(const OpenURLClient& openURL, std::string authorizationURL) {
    return Effect::run([openURL, url = std::move(authorizationURL)](Send send, std::stop_token stop) {
        const auto observation = platform::EventBus::shared().observe(
            std::string(AppEvents::activityPubOAuthCallback), platform::Delivery::postingThread,
            [send](const platform::Event& event) {
                const auto found = event.userInfo.find("callbackURL");
                if (found == event.userInfo.end()) return;
                // This form of any_cast gives null for a value of another type instead of
                // throwing, so an event with a malformed callback is dropped.
                if (const auto* url = std::any_cast<std::string>(&found->second))
                    send(Feature::OAuthURLReceived{*url});
            });
        platform::MainQueue::shared().post([openURL, url] { openURL.open(url); });
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        // The predicate is constantly false, so a spurious wakeup goes back to waiting and only
        // the stop request ends the wait. condition_variable_any is used because its wait accepts
        // a stop token. The observation lives in this scope, so returning earlier would end it
        // before the callback comes.
        stopped.wait(lock, stop, [] { return false; });
    });
}

// Success is sent only after the server has accepted the new token and named its user. If either
// step throws, AuthFailed goes out instead, and nothing has been stored by then, since the
// keychain is written when AuthSucceeded is reduced.
Effect exchange(const ActivityPubClient& client, ActivityPubPendingLogin login, std::string callbackURL) {
    return Effect::run([client, login = std::move(login),
                        callbackURL = std::move(callbackURL)](Send send, std::stop_token stop) {
        try {
            auto token = client.completeOAuth(login, callbackURL, stop);
            auto username = client.verifyCredentials(login.serverURL, token, stop);
            send(Feature::AuthSucceeded{std::move(token), std::move(username)});
        } catch (const std::exception& error) {
            send(Feature::AuthFailed{Feature::message(error)});
        }
    });
}

// The effect holds its own shared pointer, so the state stays alive until the notification has
// run.
Effect announceConfigurationChange(std::shared_ptr<ChannelConfigurationState> configurationState) {
    return Effect::run([configurationState = std::move(configurationState)](Send, std::stop_token) {
        configurationState->notifyConfigurationChanged();
    });
}

std::string handle(const std::string& username, const std::string& serverURL) {
    const auto components = plintha::URLComponents::parse(serverURL);
    const auto host = components ? components->host() : std::string();
    return "@" + username + "@" + (host.empty() ? serverURL : host);
}

// Nothing is returned both for a URL whose query cannot be read and for one without a state.
// Neither equals the state of a pending login, so the caller rejects both alike.
std::optional<std::string> callbackState(const std::string& url) {
    const auto query = plintha::queryParameters(url);
    if (!query) return std::nullopt;
    const auto found = query->find("state");
    return found == query->end() ? std::nullopt : std::optional(found->second);
}

// Replaces the technical text for failures a user can act on. Other codes keep the description
// passed in, which the caller still checks for length.
std::string transportMessage(platform::HttpErrorCode code, const std::string& description) {
    using platform::HttpErrorCode;
    switch (code) {
    case HttpErrorCode::cannotConnectToHost:
    case HttpErrorCode::networkConnectionLost:
        return platform::localized(
            "channel.activityPub.auth.networkUnavailable",
            "Could not connect to the server. Please check your internet connection.",
            "ActivityPub login error when the server cannot be reached over the network.");
    case HttpErrorCode::cannotFindHost:
        return platform::localized("channel.activityPub.auth.serverNotFound",
                                   "Server not found. Please check the address and try again.",
                                   "ActivityPub login error when the server's name is unknown.");
    case HttpErrorCode::secureConnectionFailed:
        return platform::localized(
            "channel.activityPub.auth.secureConnectionFailed",
            "Could not establish a secure connection to the server.",
            "ActivityPub login error when the encrypted connection to the server fails.");
    default:
        return description;
    }
}

} // namespace

// The error's own text is the starting point. An unsupported server returns its fixed message at
// once, and a transport failure swaps the text according to its code. What remains is measured at
// the end: 99 characters are shown as they are, 100 or more give way to a general message. The
// texts from transportMessage pass that check too, so a translation of them has to stay below 100
// characters to be seen.
std::string ActivityPubAuthFeature::message(const std::exception& error) {
    std::string text = error.what();
    if (const auto* activityPub = dynamic_cast<const ActivityPubError*>(&error)) {
        if (activityPub->errorCase() == ActivityPubError::Case::unsupportedServer) {
            return platform::localized(
                "channel.activityPub.auth.unsupportedServer",
                "This server doesn't look like a Mastodon or ActivityPub server. Is the "
                "address correct?",
                "ActivityPub login error when the address answers like no Mastodon server. "
                "Mastodon is a protected service name; ActivityPub is a protocol name.");
        }
        const auto& underlying = activityPub->underlying();
        if (underlying && underlying->transportError()) {
            text = transportMessage(underlying->transportError()->code(), text);
        }
    }
    if (plintha::characterCount(text) < longDescription) return text;
    return platform::localized("channel.activityPub.auth.connectionFailed",
                               "Could not connect to the server. Please check the address and try again.",
                               "ActivityPub login error whose details are too long to show.");
}

// The branch is chosen at compile time by the type of the action. State and keychain are changed
// here directly, while network calls and the wait for the browser are left to the returned
// effects.
Effect ActivityPubAuthFeature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, OnAppear>) {
                // A handle counts only together with an access token; an address and name left
                // without one do not make an account.
                const auto fullHandle = keychain.accessToken() ? keychain.fullHandle() : std::nullopt;
                if (fullHandle) {
                    state.status = Connected{*fullHandle};
                } else if (std::holds_alternative<Connected>(state.status)) {
                    state.status = Idle{};
                }
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, ServerInputChanged>) {
                state.serverInput = step.text;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, ConnectButtonTapped>) {
                // A new login replaces one still running, whose callback would no longer match.
                state.status = Connecting{};
                state.pendingLogin.reset();
                return connect(client, state.serverInput).cancellable(CancelID::auth, true);
            } else if constexpr (std::is_same_v<Step, CancelAuthTapped>) {
                state.status = Idle{};
                state.pendingLogin.reset();
                // Dropping the pending login as well means that a callback still on its way finds
                // nothing to match and is ignored.
                return Effect::cancel(CancelID::auth);
            } else if constexpr (std::is_same_v<Step, OAuthStarted>) {
                state.status = AwaitingBrowserAuth{};
                state.pendingLogin = step.login;
                // Joins the same cancel identifier, so CancelAuthTapped or a new login also ends
                // the wait for the browser.
                return awaitBrowserLogin(openURL, step.login.authorizationURL).cancellable(CancelID::auth);
            } else if constexpr (std::is_same_v<Step, OAuthURLReceived>) {
                // The wait for callbacks keeps running during the token exchange, so the same
                // callback may arrive twice. By then the status is ExchangingToken, and the second
                // one stops here instead of starting another exchange.
                if (!std::holds_alternative<AwaitingBrowserAuth>(state.status) || !state.pendingLogin) {
                    plintha::log(category, "Auth: callback ignored — no login is waiting for one");
                    return Effect::none();
                }
                // The state ties a callback to the request that asked for it. A callback with
                // another state, or with none, leaves the login waiting, so the right one can
                // still complete it.
                if (callbackState(step.url) != state.pendingLogin->state) {
                    plintha::logWarning(
                        category, "Auth: callback ignored — its state does not match the login in progress");
                    return Effect::none();
                }
                state.status = ExchangingToken{};
                return exchange(client, *state.pendingLogin, step.url).cancellable(CancelID::auth);
            } else if constexpr (std::is_same_v<Step, AuthSucceeded>) {
                // A success that was already on its way when the user cancelled finds the status
                // Idle and is dropped, so a cancelled login stores no account.
                if (!std::holds_alternative<ExchangingToken>(state.status) || !state.pendingLogin) {
                    return Effect::none();
                }
                // Copied before the reset below destroys the login it belongs to.
                const auto serverURL = state.pendingLogin->serverURL;
                state.pendingLogin.reset();
                try {
                    keychain.store(step.accessToken, serverURL, step.username);
                } catch (const std::exception& error) {
                    // Part of the new account may have been written over the old one; a token of
                    // one server beside the address of another must not stay.
                    logFailure(category, std::string("Auth: storing the account FAILED: ") + error.what());
                    keychain.clear();
                    state.status =
                        Failed{ActivityPubError(ActivityPubError::Case::keychainWriteFailed).what()};
                    // The announcement is needed although the login failed: clearing the keychain
                    // also removed any account connected before.
                    return Effect::merge(Effect::cancel(CancelID::auth),
                                         announceConfigurationChange(configurationState));
                }
                plintha::log(category, "Auth: connected to " + serverURL);
                state.status = Connected{handle(step.username, serverURL)};
                state.serverInput.clear();
                // The wait for the browser does not end by itself, so a finished login has to
                // cancel it as well.
                return Effect::merge(Effect::cancel(CancelID::auth),
                                     announceConfigurationChange(configurationState));
            } else if constexpr (std::is_same_v<Step, AuthFailed>) {
                plintha::log(category, "Auth: failed: " + step.message);
                state.status = Failed{step.message};
                state.pendingLogin.reset();
                return Effect::cancel(CancelID::auth);
            } else {
                // A new action type without a branch of its own ends up here and stops the build,
                // instead of being treated as a disconnect.
                static_assert(std::is_same_v<Step, DisconnectTapped>);
                plintha::logWarning(category, "Auth: disconnect — clearing keychain credentials");
                keychain.clear();
                state.status = Idle{};
                state.pendingLogin.reset();
                // Cancelling also ends a login under way, which could otherwise store a new
                // account right after the old one was cleared.
                return Effect::merge(Effect::cancel(CancelID::auth),
                                     announceConfigurationChange(configurationState));
            }
        },
        action);
}

namespace {

// Only the server is written out. The client identifier, secret and state appear as lengths, so
// the text can go into a log.
std::string loginText(const ActivityPubPendingLogin& login) {
    return "login(server \"" + login.serverURL + "\", client id length " + length(login.clientID) +
           ", secret length " + length(login.clientSecret) + ", state length " + length(login.state) + ")";
}

} // namespace

// Goes through loginText for the pending login, so printing the state does not reveal its secrets.
std::string describe(const ActivityPubAuthFeature::State& state) {
    return "serverInput=\"" + state.serverInput + "\", status=" + loginStatusText(state.status) +
           ", pendingLogin=" + (state.pendingLogin ? loginText(*state.pendingLogin) : "none");
}

std::string describe(const ActivityPubAuthFeature::OAuthStarted& action) {
    return "OAuthStarted(" + loginText(action.login) + ")";
}

// The callback URL carries the state and, in OAuth, the authorization code, so only its length is
// given.
std::string describe(const ActivityPubAuthFeature::OAuthURLReceived& action) {
    return "OAuthURLReceived(url length " + length(action.url) + ")";
}

// The user name is shown, the token only by its length.
std::string describe(const ActivityPubAuthFeature::AuthSucceeded& action) {
    return "AuthSucceeded(token length " + length(action.accessToken) + ", \"" + action.username + "\")";
}

} // namespace orvell
