/*
 * Turns a failure case into its texts and into the advice the publishing side acts on. One table
 * maps each case to a localisation key, an English text and a translator's note; the constructor
 * uses it to build the localised what() once, while localizationKey() and englishText() look it up
 * on demand. Three cases carry a message that fills the "{}" in their text, and the table and
 * hasMessage() have to agree on which they are.
 */
#include "core/channels/bluesky/BlueskyError.h"

#include "platform/l10n/Localized.h"

#include <fmt/format.h>

#include <utility>

namespace orvell {

namespace {

// The views refer to string literals, which live as long as the program, so an entry can be
// returned by value and its key handed on.
struct Text {
    std::string_view key;
    // With "{}" for the message or the underlying failure's description.
    std::string_view english;
    std::string_view comment;
};

Text text(BlueskyError::Case errorCase) {
    using Case = BlueskyError::Case;
    // There is no default branch, so a compiler that checks enum switches can point out a new case
    // without an entry. The empty entry after the switch is reached only by a value outside the
    // enum.
    switch (errorCase) {
    case Case::loginFailed:
        return {"channel.error.bluesky.loginFailed", "Login failed: {}",
                "Bluesky sign-in error. The interpolated server text must remain verbatim. Bluesky is a "
                "protected service name and must remain verbatim."};
    case Case::postFailed:
        return {"channel.error.bluesky.postFailed", "Failed to post: {}",
                "Bluesky posting error. The interpolated server text must remain verbatim. Bluesky is a "
                "protected service name and must remain verbatim."};
    case Case::networkError:
        return {"channel.error.bluesky.networkError", "Network error: {}",
                "Bluesky connection error. The interpolated error text must remain verbatim. Bluesky is a "
                "protected service name and must remain verbatim."};
    case Case::notAuthenticated:
        return {"channel.error.bluesky.notConnected", "Not connected to Bluesky",
                "Shown when no Bluesky account is connected. Bluesky is a protected service name and must "
                "remain verbatim."};
    case Case::invalidHandle:
        return {"channel.error.bluesky.invalidHandle",
                "Invalid Bluesky handle format. Use yourname.bsky.social or a custom domain.",
                "Shown for a Bluesky handle of the wrong form. The example handle must remain verbatim. "
                "Bluesky is a protected service name and must remain verbatim."};
    case Case::tokenExpired:
        return {"channel.error.bluesky.sessionExpired", "Session expired. Please reconnect.",
                "Shown when the Bluesky session has expired. Bluesky is a protected service name and must "
                "remain verbatim."};
    case Case::rateLimited:
        return {"channel.error.bluesky.rateLimited", "Rate limited. Please try again later.",
                "Shown when Bluesky limits requests. Bluesky is a protected service name and must remain "
                "verbatim."};
    case Case::keychainWriteFailed:
        return {"channel.error.bluesky.credentialsSaveFailed",
                "Could not save credentials. Please check Keychain access and try again.",
                "Shown when the Bluesky account cannot be stored in the keyring. Bluesky is a protected "
                "service name and must remain verbatim."};
    }
    return {};
}

// Must name exactly the cases whose English text has a "{}". If one were missing here,
// englishText() would return the braces unfilled.
bool hasMessage(BlueskyError::Case errorCase) {
    using Case = BlueskyError::Case;
    return errorCase == Case::loginFailed || errorCase == Case::postFailed || errorCase == Case::networkError;
}

std::string localizedDescription(BlueskyError::Case errorCase, const std::string& message) {
    const auto entry = text(errorCase);
    if (hasMessage(errorCase)) return platform::localized(entry.key, entry.english, entry.comment, message);
    return platform::localized(entry.key, entry.english, entry.comment);
}

} // namespace

BlueskyError::BlueskyError(Case errorCase) : BlueskyError(errorCase, {}) {}

// The base class is initialised before the members, so the description is built while `message`
// still holds its text; only then is it moved into message_.
BlueskyError::BlueskyError(Case errorCase, std::string message)
    : std::runtime_error(localizedDescription(errorCase, message)), case_(errorCase),
      message_(std::move(message)) {}

BlueskyError BlueskyError::loginFailed(std::string message) {
    return {Case::loginFailed, std::move(message)};
}

BlueskyError BlueskyError::postFailed(std::string message) {
    return {Case::postFailed, std::move(message)};
}

// Copies the description into a string, so the error does not depend on the underlying exception
// staying alive. A "timed out" becomes "Network error: timed out".
BlueskyError BlueskyError::networkError(const std::exception& underlying) {
    return {Case::networkError, underlying.what()};
}

std::string_view BlueskyError::localizationKey() const {
    return text(case_).key;
}

PublishFailure BlueskyError::publishFailure() const {
    switch (case_) {
    case Case::rateLimited:
        return {.kind = PublishFailureKind::rateLimited};
    // The account no longer takes the app password or session: the user has to sign in again.
    case Case::notAuthenticated:
    case Case::tokenExpired:
    case Case::invalidHandle:
    case Case::loginFailed:
        return {.kind = PublishFailureKind::needsUser};
    // Covers postFailed, networkError and keychainWriteFailed. A new case also lands here and is
    // retried unless it is listed above.
    default:
        return {.kind = PublishFailureKind::retry};
    }
}

std::string BlueskyError::englishText() const {
    const auto english = text(case_).english;
    // The pattern comes from the table at run time, so fmt cannot check it while compiling and
    // needs fmt::runtime. Braces inside the message are not expanded, because only the pattern is
    // parsed.
    if (hasMessage(case_)) return fmt::format(fmt::runtime(english), message_);
    return std::string(english);
}

} // namespace orvell
