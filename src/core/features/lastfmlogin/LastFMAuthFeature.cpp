/*
 * Runs the Last.fm login as a state machine: reduce takes an action, changes the status and
 * returns an effect, and the effect's answer comes back as another action. A login goes from
 * requesting a token to waiting for the browser, where a timer polls for the session, or to an
 * immediate exchange when the user asks for it. Cancellation alone does not stop late answers, so
 * the handlers of login answers also check the status before acting. Keychain writes happen inside
 * reduce, and the configuration change is announced by an effect built after them.
 */
#include "core/features/lastfmlogin/LastFMAuthFeature.h"

#include "core/channels/http/ServiceLog.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"

#include <exception>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace orvell {

using Feature = LastFMAuthFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

namespace {

constexpr std::string_view category = "LastFMAuthFeature";

void logLine(std::string_view message) {
    plintha::log(category, message);
}

void logWarningLine(std::string_view message) {
    plintha::logWarning(category, message);
}

// Stands in for a token or key in log lines and descriptions: an 18-character token is written as
// "18".
std::string length(const std::string& secret) {
    return std::to_string(secret.size());
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

// Asks for a request token and answers with exactly one action, TokenReceived or
// TokenRequestFailed. The client is captured by copy, so the work does not refer back to the
// feature that started it.
Effect requestToken(const LastFMClient& client) {
    return Effect::run([client](Send send, std::stop_token stop) {
        std::string token;
        try {
            token = client.getToken(stop);
        } catch (const std::exception& error) {
            send(Feature::TokenRequestFailed{error.what()});
            return;
        }
        send(Feature::TokenReceived{std::move(token)});
    });
}

// The page is opened on the main queue and its answer ignored: a browser that did not open is
// for the user to notice, who can still cancel. The pause counts from the token's arrival.
Effect openBrowserThenPause(const OpenURLClient& openURL, std::shared_ptr<platform::Clock> clock,
                            std::string url, std::string token) {
    // Taken while reduce is still running, not inside the effect, so a slow start of the effect
    // shortens the sleep instead of pushing polling back.
    const auto deadline = clock->now() + Feature::browserPause;
    return Effect::run([openURL, clock = std::move(clock), deadline, url = std::move(url),
                        token = std::move(token)](Send send, std::stop_token stop) {
        // A login that was stopped before this point opens no page. The posted task holds its own
        // copies because it may run after this effect has moved on.
        if (!stop.stop_requested()) platform::MainQueue::shared().post([openURL, url] { openURL.open(url); });
        clock->sleepUntil(deadline, stop);
        // Sent without looking at the stop token. The StartPolling handler checks the status
        // itself and drops the action when the wait is over.
        send(Feature::StartPolling{token});
    });
}

// A failed poll is the usual answer while the user has not yet approved the token, so it is
// dropped and the next tick asks again.
Effect pollForSession(const LastFMClient& client, std::string token) {
    return Effect::run([client, token = std::move(token)](Send send, std::stop_token stop) {
        try {
            auto session = client.getSession(token, stop);
            // The stop token is not checked between the answer and the send, so a session can
            // still arrive after a cancel. The status check in reduce is what discards it.
            send(Feature::SessionReceived{std::move(session.key), std::move(session.username)});
        } catch (const std::exception&) {
        }
    });
}

// Makes the same request as a poll, but turns a failure into AuthFailed. Without that action the
// status would stay at ExchangingToken after an error.
Effect exchangeToken(const LastFMClient& client, std::string token) {
    return Effect::run([client, token = std::move(token)](Send send, std::stop_token stop) {
        try {
            auto session = client.getSession(token, stop);
            send(Feature::SessionReceived{std::move(session.key), std::move(session.username)});
        } catch (const std::exception& error) {
            send(Feature::AuthFailed{error.what()});
        }
    });
}

// A check that cannot reach the service says nothing about the session, so it changes nothing.
Effect checkSession(const LastFMClient& client, std::string sessionKey) {
    return Effect::run([client, sessionKey = std::move(sessionKey)](Send send, std::stop_token stop) {
        bool isValid = false;
        try {
            isValid = client.validateSession(sessionKey, stop);
        } catch (const std::exception&) {
            return;
        }
        // A false result makes reduce clear the keychain, so it may be sent only when the service
        // has really answered. The catch above therefore returns without sending.
        send(Feature::TestConnectionResult{isValid});
    });
}

// Sends no action back. Callers build it after their keychain call, so the announcement follows
// the write or the clearing it reports.
Effect announceConfigurationChange(std::shared_ptr<ChannelConfigurationState> configurationState) {
    return Effect::run([configurationState = std::move(configurationState)](Send, std::stop_token) {
        configurationState->notifyConfigurationChanged();
    });
}

std::string saveCredentialsFailedText() {
    return platform::localized("channel.lastFM.auth.saveCredentialsFailed", "Failed to save credentials",
                               "Shown under the Last.fm connect button when the session could not be stored");
}

std::string sessionExpiredText() {
    return platform::localized(
        "channel.auth.sessionExpired", "Session expired",
        "Shown under a channel's connect button when the service no longer accepts the "
        "stored session");
}

// An answer of a login the user has cancelled or left (Cancel, Disconnect, a newer login) must not
// sign them in again or overwrite what the pane shows now.
Effect ignoredLateAnswer(std::string_view action) {
    logLine("Auth: " + std::string(action) + " ignored — the login it answers is no longer running");
    return Effect::none();
}

} // namespace

// Handles one action by its type. It does no network work itself: requests, sleeps and
// announcements go into the returned effect, while the keychain is read and written here directly.
Effect LastFMAuthFeature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, OnAppear>) {
                const auto username = keychain.username();
                const bool isAuthenticated = keychain.isAuthenticated();
                logLine("Auth: onAppear — keychain username=" + flag(username.has_value()) +
                        ", isAuthenticated=" + flag(isAuthenticated));
                // Both the username and the session key must be stored. Otherwise the earlier
                // status stays, so a Failed message is still there when the view appears again.
                if (username && isAuthenticated) {
                    logLine("Auth: onAppear → state=authorized, username=" + *username);
                    state.status = Authorized{*username};
                } else {
                    logLine("Auth: onAppear → state unchanged from prior status");
                }
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, ConnectClicked>) {
                logLine("Auth: connectClicked → state=requestingToken");
                state.status = RequestingToken{};
                // The second argument makes this request replace one already running under the
                // same ID, so a repeated click leaves one login in flight.
                return requestToken(client).cancellable(CancelID::login, true);
            } else if constexpr (std::is_same_v<Step, CompleteAuthClicked>) {
                const auto* waiting = std::get_if<WaitingForBrowser>(&state.status);
                if (waiting == nullptr) {
                    logWarningLine("Auth: completeAuthClicked ignored — not in waitingForBrowser state");
                    return Effect::none();
                }
                logLine("Auth: completeAuthClicked → state=exchangingToken");
                // Copied before the status is assigned, because that assignment destroys the
                // WaitingForBrowser value that waiting points into.
                auto token = waiting->token;
                state.status = ExchangingToken{};
                // Ends the timer and, since polls also run under the login ID, replaces a poll
                // request that is still under way with this exchange.
                return Effect::merge(
                    Effect::cancel(CancelID::polling),
                    exchangeToken(client, std::move(token)).cancellable(CancelID::login, true));
            } else if constexpr (std::is_same_v<Step, CancelAuthClicked>) {
                logLine("Auth: cancelAuthClicked → state=idle, cancelling polling");
                state.status = Idle{};
                // Two IDs are needed: polling stops the timer, login stops the requests. The pause
                // after opening the page has neither, so its StartPolling can still arrive and is
                // then dropped by the status check.
                return Effect::merge(Effect::cancel(CancelID::polling), Effect::cancel(CancelID::login));
            } else if constexpr (std::is_same_v<Step, DisconnectClicked>) {
                logWarningLine("Auth: disconnectClicked — clearing keychain credentials, state=idle");
                keychain.clear();
                state.status = Idle{};
                return Effect::merge(Effect::cancel(CancelID::polling), Effect::cancel(CancelID::login),
                                     announceConfigurationChange(configurationState));
            } else if constexpr (std::is_same_v<Step, TestConnectionClicked>) {
                auto sessionKey = keychain.sessionKey();
                // Nothing is stored, so there is nothing to clear or announce and only the shown
                // status is corrected.
                if (!sessionKey) {
                    logWarningLine("Auth: testConnectionClicked — no sessionKey in keychain → state=idle");
                    state.status = Idle{};
                    return Effect::none();
                }
                logLine("Auth: testConnectionClicked — validating session, length=" + length(*sessionKey));
                // The status is left alone while the check runs, and a valid result does not
                // change it either.
                return checkSession(client, std::move(*sessionKey));
            } else if constexpr (std::is_same_v<Step, TokenReceived>) {
                // A token counts only while one is being requested. After a cancel the status is
                // Idle, so a late token neither opens a page nor restarts the wait.
                if (!std::holds_alternative<RequestingToken>(state.status))
                    return ignoredLateAnswer("tokenReceived");
                logLine("Auth: tokenReceived, length=" + length(step.token) + " → state=waitingForBrowser");
                state.status = WaitingForBrowser{step.token};
                return openBrowserThenPause(openURL, clock, client.authURL(step.token), step.token);
            } else if constexpr (std::is_same_v<Step, TokenRequestFailed>) {
                if (!std::holds_alternative<RequestingToken>(state.status))
                    return ignoredLateAnswer("tokenRequestFailed");
                logLine("Auth: tokenRequestFailed: " + step.error + " → state=failed");
                state.status = Failed{step.error};
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, SessionReceived>) {
                // Two states are accepted because a session can come from a poll or from the
                // exchange. Once one is stored the status is Authorized, so a second answer from
                // an overlapping request is ignored.
                if (!std::holds_alternative<WaitingForBrowser>(state.status) &&
                    !std::holds_alternative<ExchangingToken>(state.status))
                    return ignoredLateAnswer("sessionReceived");
                logLine("Auth: sessionReceived for username=" + step.username +
                        ", sessionKey length=" + length(step.key) + " — persisting to keychain");
                try {
                    // The key is written first. If that throws, the username is not attempted; if
                    // the username write throws, the key stays stored. Authorized is set only
                    // after both have succeeded.
                    keychain.setSessionKey(step.key);
                    keychain.setUsername(step.username);
                    logLine("Auth: sessionReceived → keychain persisted, state=authorized");
                    state.status = Authorized{step.username};
                } catch (const std::exception& error) {
                    logFailure(category, "Auth: sessionReceived — keychain write FAILED: " +
                                             std::string(error.what()) + ", state=failed");
                    // The user sees this fixed text, while the exception's own message goes to the
                    // log.
                    state.status = Failed{saveCredentialsFailedText()};
                }
                // Runs after a failed write too, because the key may already have been stored when
                // the username write threw. Polling ends in both cases.
                return Effect::merge(Effect::cancel(CancelID::polling),
                                     announceConfigurationChange(configurationState));
            } else if constexpr (std::is_same_v<Step, AuthFailed>) {
                if (!std::holds_alternative<ExchangingToken>(state.status))
                    return ignoredLateAnswer("authFailed");
                logLine("Auth: authFailed: " + step.error + " → state=failed");
                state.status = Failed{step.error};
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, TestConnectionResult>) {
                logLine("Auth: testConnectionResult, isValid=" + flag(step.isValid));
                if (step.isValid) return Effect::none();
                logWarningLine(
                    "Auth: testConnectionResult=invalid — clearing keychain, state=failed [session expired]");
                keychain.clear();
                state.status = Failed{sessionExpiredText()};
                return announceConfigurationChange(configurationState);
            } else if constexpr (std::is_same_v<Step, StartPolling>) {
                // Reached when the user cancelled or completed the login during the five-second
                // pause. Starting the timer then would poll for a login that has ended.
                if (!std::holds_alternative<WaitingForBrowser>(state.status)) {
                    logLine("Auth: _startPolling skipped — state no longer waitingForBrowser");
                    return Effect::none();
                }
                logLine("Auth: _startPolling — beginning 3s poll cycle for token length=" +
                        length(step.token));
                // The first tick comes one interval after this point, so the earliest poll is 5 s
                // + 3 s = 8 s after the token arrived. The true replaces a loop that is already
                // running instead of adding a second one.
                return Effect::timer(clock, pollInterval, PollTick{step.token})
                    .cancellable(CancelID::polling, true);
            } else {
                // Makes the last branch accept PollTick alone: a new action type without its own
                // branch fails to compile instead of being handled as a tick.
                static_assert(std::is_same_v<Step, PollTick>);
                if (!std::holds_alternative<WaitingForBrowser>(state.status)) {
                    logLine("Auth: _pollTick stopping — state no longer waitingForBrowser");
                    // The timer repeats by itself, so a status change that did not cancel it, such
                    // as OnAppear finding stored credentials, is caught here at the next tick.
                    return Effect::cancel(CancelID::polling);
                }
                // Registered under login, not polling, so that Cancel and Disconnect end a request
                // under way and a manual exchange takes its place.
                return pollForSession(client, step.token).cancellable(CancelID::login);
            }
        },
        action);
}

namespace {

// As in reduce, the closing static_assert forces a new status type to get its own text. The
// username and the error are written out in full, the token by its length.
std::string statusText(const LastFMAuthFeature::AuthStatus& status) {
    return std::visit(
        [](const auto& value) -> std::string {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Feature::Idle>) {
                return "idle";
            } else if constexpr (std::is_same_v<Value, Feature::RequestingToken>) {
                return "requestingToken";
            } else if constexpr (std::is_same_v<Value, Feature::WaitingForBrowser>) {
                return "waitingForBrowser(token length " + length(value.token) + ")";
            } else if constexpr (std::is_same_v<Value, Feature::ExchangingToken>) {
                return "exchangingToken";
            } else if constexpr (std::is_same_v<Value, Feature::Authorized>) {
                return "authorized(\"" + value.username + "\")";
            } else {
                static_assert(std::is_same_v<Value, Feature::Failed>);
                return "failed(\"" + value.error + "\")";
            }
        },
        status);
}

} // namespace

std::string describe(const LastFMAuthFeature::State& state) {
    return "status=" + statusText(state.status);
}

std::string describe(const LastFMAuthFeature::TokenReceived& action) {
    return "TokenReceived(token length " + length(action.token) + ")";
}

std::string describe(const LastFMAuthFeature::TokenRequestFailed& action) {
    return "TokenRequestFailed(\"" + action.error + "\")";
}

// A 28-character key for user "rj" gives SessionReceived(key length 28, "rj").
std::string describe(const LastFMAuthFeature::SessionReceived& action) {
    return "SessionReceived(key length " + length(action.key) + ", \"" + action.username + "\")";
}

std::string describe(const LastFMAuthFeature::AuthFailed& action) {
    return "AuthFailed(\"" + action.error + "\")";
}

std::string describe(const LastFMAuthFeature::TestConnectionResult& action) {
    return "TestConnectionResult(" + flag(action.isValid) + ")";
}

std::string describe(const LastFMAuthFeature::StartPolling& action) {
    return "StartPolling(token length " + length(action.token) + ")";
}

std::string describe(const LastFMAuthFeature::PollTick& action) {
    return "PollTick(token length " + length(action.token) + ")";
}

} // namespace orvell
