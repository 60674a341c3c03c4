/*
 * Turns the pane's actions into state changes and effects for signing a Bluesky account in and
 * out. A connect tap checks the typed input and starts a login effect, which answers with a
 * success or failure action. Success writes the session to the keychain before the status becomes
 * connected, and failures become localized text. Signing in and signing out both announce a
 * configuration change, while appearing just compares the status with the keychain. The login
 * effect carries a cancel ID, through which a disconnect can stop it and keep a late session from
 * being stored.
 */
#include "core/features/blueskylogin/BlueskyAuthFeature.h"

#include "core/channels/bluesky/BlueskyError.h"
#include "core/channels/bluesky/BlueskyPostLimits.h"
#include "core/channels/http/ServiceLog.h"
#include "platform/l10n/Localized.h"
#include "plintha/strings/UnicodeText.h"

#include <unicode/uchar.h>

#include <array>
#include <stop_token>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvell {

using Feature = BlueskyAuthFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

namespace {

constexpr std::string_view category = "BlueskyAuthFeature";
// An exclusive limit in graphemes: a description of 99 is shown as it is, one of 100 is replaced
// by the general connection text.
constexpr std::size_t longestShownDescription = 100;

// `text` without Unicode white space and line breaks at either end.
std::string trimmed(const std::string& text) {
    const auto unicode = plintha::unicodeText(text);
    std::int32_t start = 0;
    std::int32_t end = unicode.length();
    while (start < end && u_isUWhiteSpace(unicode.char32At(start)))
        start = unicode.moveIndex32(start, 1);
    // char32At yields the whole code point even when end - 1 falls on the second half of a pair.
    // Text of nothing but white space has already brought start up to end, so this loop is skipped
    // and the result is empty.
    while (end > start && u_isUWhiteSpace(unicode.char32At(end - 1)))
        end = unicode.moveIndex32(end, -1);
    return plintha::utf8Text(icu::UnicodeString(unicode, start, end - start));
}

// The match is a case-sensitive substring search, so a phrase is found inside a longer message
// too, as "AuthenticationRequired" is in "Error: AuthenticationRequired".
bool containsAny(std::string_view text, std::initializer_list<std::string_view> phrases) {
    for (const auto phrase : phrases) {
        if (text.find(phrase) != std::string_view::npos) return true;
    }
    return false;
}

std::string networkUnavailableText() {
    return platform::localized("channel.bluesky.auth.networkUnavailable",
                               "Could not connect to Bluesky. Please check your internet connection.",
                               "Authorization error when Orvell cannot reach Bluesky. Bluesky is a protected "
                               "service name.");
}

// Picks the text by error case. Where the service's own words are shown, they come from message()
// and the prefix from the localized format, so a login failure with the message "Odd" reads "Login
// failed: Odd".
std::string blueskyErrorMessage(const BlueskyError& error) {
    using Case = BlueskyError::Case;
    switch (error.errorCase()) {
    case Case::loginFailed:
        // The known login failures are recognised by phrases in the service's message and must be
        // tried before the general text below, which would accept every message.
        if (containsAny(error.message(), {"Invalid identifier or password", "AuthenticationRequired"})) {
            return platform::localized(
                "channel.bluesky.auth.invalidCredentials",
                "Invalid handle or app password. Make sure you're using an App Password, not your account "
                "password.",
                "Authorization error for invalid Bluesky credentials. Use Bluesky's official locale-specific "
                "term "
                "for App Password. The account password remains ordinary localized prose.");
        }
        if (containsAny(error.message(), {"Account has been taken down", "Account has been suspended"})) {
            return platform::localized("channel.bluesky.auth.accountSuspended",
                                       "This account has been suspended or taken down.",
                                       "Authorization error when the remote Bluesky account is suspended.");
        }
        return platform::localized("channel.bluesky.auth.loginFailed", "Login failed: {}",
                                   "Authorization error prefix. The interpolated remote-service message must "
                                   "remain verbatim.",
                                   error.message());
    case Case::postFailed:
        return platform::localized(
            "channel.bluesky.auth.postFailed", "Post failed: {}",
            "Posting error prefix. The interpolated remote-service message must remain "
            "verbatim.",
            error.message());
    case Case::networkError:
        return networkUnavailableText();
    case Case::notAuthenticated:
        return platform::localized(
            "channel.bluesky.auth.notConnected", "Not connected to Bluesky.",
            "Authorization error when no Bluesky connection is available. Bluesky is a "
            "protected service name.");
    case Case::invalidHandle:
        return platform::localized(
            "channel.bluesky.auth.invalidHandle",
            "Invalid handle format. Use yourname.bsky.social or a custom domain.",
            "Authorization error for an invalid Bluesky handle. The example handle format "
            "must remain verbatim. Bluesky is a protected service name.");
    case Case::tokenExpired:
        return platform::localized("channel.auth.sessionExpired.reconnect",
                                   "Session expired. Please reconnect.",
                                   "Authorization error when a channel session has expired. Tell the user to "
                                   "reconnect.");
    case Case::rateLimited:
        return platform::localized(
            "channel.bluesky.auth.rateLimited", "Too many attempts. Please try again later.",
            "Authorization error when Bluesky limits connection attempts. Bluesky is a "
            "protected service name.");
    case Case::keychainWriteFailed:
        return platform::localized(
            "channel.bluesky.auth.keychainWriteFailed",
            "Could not save credentials. Please check Keychain access and try again.",
            "Authorization error when credentials cannot be saved in Keychain. Keychain is a "
            "protected Apple platform term.");
    }
    // Reached when the error's case has no branch above; the error's own description then serves
    // as the text.
    return error.what();
}

// Handles errors that are not a BlueskyError by looking for known English phrases in their
// description. The phrases come before the length test, so a long description that names a known
// cause still gets its specific text.
std::string otherErrorMessage(const std::exception& error) {
    const std::string description = error.what();
    if (containsAny(description,
                    {"Could not connect", "network connection was lost", "not connected to the Internet"}))
        return networkUnavailableText();
    if (containsAny(description, {"server with the specified hostname could not be found",
                                  "nodename nor servname provided"})) {
        return platform::localized(
            "channel.bluesky.auth.serverNotFound", "Server not found. Please check the handle and try again.",
            "Authorization error when the server for a Bluesky handle cannot be found. "
            "Bluesky and handle are protected terms.");
    }
    // Short descriptions are passed on untranslated, and an empty one stays empty.
    if (graphemeCount(description) < longestShownDescription) return description;
    return platform::localized(
        "channel.bluesky.auth.connectionFailed", "Could not connect to Bluesky. Please try again.",
        "Fallback authorization error when Orvell cannot connect to Bluesky. Bluesky is a "
        "protected service name.");
}

std::string credentialsRequiredText() {
    return platform::localized(
        "channel.bluesky.auth.credentialsRequired", "Handle and app password are required.",
        "Authorization error shown when a Bluesky handle or App Password is missing. Bluesky is "
        "a protected service term and must remain verbatim. Use Bluesky's official "
        "locale-specific term for App Password.");
}

// The effect owns copies of the client, handle and password, because it can still be running after
// the reducer has returned and the input fields have changed. The password travels on in
// LoginSucceeded, so what gets stored is the one used for this login and not whatever the field
// holds by then.
Effect signIn(const BlueskyClient& client, std::string handle, std::string appPassword) {
    return Effect::run([client, handle = std::move(handle),
                        appPassword = std::move(appPassword)](Send send, std::stop_token stop) {
        try {
            auto session = client.login(handle, appPassword, stop);
            send(Feature::LoginSucceeded{std::move(session), appPassword});
        } catch (const std::exception& error) {
            // The log gets the raw error text, while the user gets the localized text made from
            // the same error.
            logFailure(category, std::string("[Auth] Login failed: ") + error.what());
            send(Feature::LoginFailed{Feature::userMessage(error)});
        }
    });
}

// The shared pointer captured here keeps the configuration state alive until the effect has run.
Effect announceConfigurationChange(std::shared_ptr<ChannelConfigurationState> configurationState) {
    return Effect::run([configurationState = std::move(configurationState)](Send, std::stop_token) {
        configurationState->notifyConfigurationChanged();
    });
}

} // namespace

std::string BlueskyAuthFeature::userMessage(const std::exception& error) {
    // The pointer form of dynamic_cast gives null for other exception types instead of throwing,
    // so they fall through to the phrase matching.
    if (const auto* bluesky = dynamic_cast<const BlueskyError*>(&error)) return blueskyErrorMessage(*bluesky);
    return otherErrorMessage(error);
}

Effect BlueskyAuthFeature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, HandleInputChanged>) {
                state.handleInput = step.text;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, AppPasswordInputChanged>) {
                state.appPasswordInput = step.text;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, ConnectButtonTapped>) {
                // Only the handle is trimmed, and the field keeps what was typed. The password
                // goes to the service unchanged: "abcd-efgh " keeps its trailing space, and a
                // password of one space counts as present.
                auto handle = trimmed(state.handleInput);
                if (handle.empty() || state.appPasswordInput.empty()) {
                    state.status = Failed{credentialsRequiredText()};
                    return Effect::none();
                }
                state.status = Connecting{};
                // The cancel ID must match the one used on disconnect, or signing out could not
                // stop this login.
                return signIn(client, std::move(handle), state.appPasswordInput).cancellable(CancelID::auth);
            } else if constexpr (std::is_same_v<Step, LoginSucceeded>) {
                const auto& session = step.session;
                try {
                    // Storing comes before any change of status, so a write that throws never
                    // shows as connected. The handle stored is the one in the session, not the
                    // typed one.
                    keychain.store(session.accessToken, session.refreshToken, session.handle, session.did,
                                   session.serviceURL, step.appPassword);
                } catch (const std::exception& error) {
                    logFailure(category, std::string("[Auth] Failed to store credentials: ") + error.what());
                    // A new error stands in for the caught one to select the keychain text for the
                    // user; the cause itself is kept in the log line above. The typed inputs stay
                    // in place, so the user can try again without retyping them.
                    const BlueskyError writeFailed(BlueskyError::Case::keychainWriteFailed);
                    logFailure(category, std::string("[Auth] Login failed: ") + writeFailed.what());
                    state.status = Failed{userMessage(writeFailed)};
                    return Effect::none();
                }
                // The "@" is added to the service's handle, so a handle typed with its own "@"
                // does not end up with two.
                state.status = Connected{"@" + session.handle};
                state.handleInput.clear();
                state.appPasswordInput.clear();
                return announceConfigurationChange(configurationState);
            } else if constexpr (std::is_same_v<Step, LoginFailed>) {
                state.status = Failed{step.message};
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, OnAppear>) {
                const auto accessToken = keychain.accessToken();
                // A connected account needs both items. Without a token the handle is not read at
                // all, and a token alone counts as no account.
                const auto handle = accessToken ? keychain.handle() : std::nullopt;
                if (handle) {
                    state.status = Connected{"@" + *handle};
                } else if (std::holds_alternative<Connected>(state.status)) {
                    state.status = Idle{};
                }
                return Effect::none();
            } else {
                // Breaks the build when an action is added to the variant without a branch of its
                // own, which would otherwise be treated as a disconnect.
                static_assert(std::is_same_v<Step, DisconnectTapped>);
                keychain.clear();
                state.status = Idle{};
                // The items are already cleared at this point. Cancelling keeps a login that is
                // still running from delivering its session and filling them again.
                return Effect::merge(Effect::cancel(CancelID::auth),
                                     announceConfigurationChange(configurationState));
            }
        },
        action);
}

namespace {

// Counts UTF-8 bytes, not characters, so "é" as a single code point gives 2.
std::string length(const std::string& secret) {
    return std::to_string(secret.size());
}

} // namespace

// The typed handle and the status appear in full here; the password is reduced to its length.
std::string describe(const BlueskyAuthFeature::State& state) {
    return "handleInput=\"" + state.handleInput + "\", appPasswordInput length " +
           length(state.appPasswordInput) + ", status=" + loginStatusText(state.status);
}

std::string describe(const BlueskyAuthFeature::AppPasswordInputChanged& action) {
    return "AppPasswordInputChanged(length " + length(action.text) + ")";
}

// Not even lengths are given for the tokens and the password here, just the account's identifying
// fields.
std::string describe(const BlueskyAuthFeature::LoginSucceeded& action) {
    return "LoginSucceeded(handle \"" + action.session.handle + "\", did \"" + action.session.did +
           "\", serviceURL \"" + action.session.serviceURL + "\", tokens and password hidden)";
}

} // namespace orvell
