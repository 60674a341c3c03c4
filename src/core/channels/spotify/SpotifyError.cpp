/*
 * Gives each Spotify failure its texts and decides how it is reported to publishing. One table
 * maps a case to its name, localization key, English text and translator comment, and the other
 * functions read from it, so they cannot disagree. The localized text is made once, in the
 * constructor, while the English and debug forms are built on request from the stored case, code
 * and message.
 */
#include "core/channels/spotify/SpotifyError.h"

#include "platform/l10n/Localized.h"

#include <fmt/format.h>

#include <utility>

namespace orvell {

namespace {

// The views point at string literals, which live as long as the program, so entries can be
// returned by value freely.
struct Text {
    std::string_view name;
    std::string_view key;
    // With "{}" for the code and "{}" for the message of apiError.
    std::string_view english;
    std::string_view comment;
};

// The switch has no default, so a compiler can warn when a new case lacks an entry.
Text text(SpotifyError::Case errorCase) {
    using Case = SpotifyError::Case;
    switch (errorCase) {
    // The placeholders are filled in order, the code first and then the message; a translation has
    // to keep both.
    case Case::apiError:
        return {
            "apiError", "channel.error.spotify.apiError", "Spotify API error {}: {}",
            "Spotify API failure. The interpolated response code and server message must remain verbatim. "
            "Spotify is a protected service name."};
    case Case::invalidToken:
        return {
            "invalidToken", "channel.error.spotify.accessTokenExpired",
            "Spotify access token is invalid or expired",
            "Error displayed when Spotify rejects an expired or invalid access token. Spotify is a protected "
            "service name."};
    case Case::rateLimited:
        return {"rateLimited", "channel.error.spotify.rateLimited", "Spotify rate limit exceeded",
                "Error displayed when Spotify rate-limits a channel request. Spotify is a protected service "
                "name."};
    case Case::serviceOffline:
        return {"serviceOffline", "channel.error.spotify.serviceUnavailable",
                "Spotify service is temporarily unavailable",
                "Error displayed when the Spotify service is temporarily unavailable. Spotify is a protected "
                "service name."};
    case Case::noResult:
        return {"noResult", "channel.error.spotify.noMatchingTrack", "No matching track found on Spotify",
                "Error displayed when Spotify has no track matching the recognized listen. Spotify is a "
                "protected service name."};
    case Case::notConfigured:
        return {"notConfigured", "channel.error.spotify.notConfigured",
                "Spotify is not configured — provide your API credentials in Settings",
                "Error displayed when Spotify credentials have not been configured in Settings. Spotify is a "
                "protected service name."};
    case Case::notAuthenticated:
        return {"notAuthenticated", "channel.error.spotify.accountNotConnected",
                "Spotify account not connected — complete OAuth in Settings",
                "Error displayed when the Spotify account has not completed OAuth in Settings. Spotify and "
                "OAuth are protected terms."};
    }
    // Reached only by a value outside the enumerators; the result is an entry of empty views.
    return {};
}

// Code and message are used for apiError alone, since the other texts have no placeholders for
// them.
std::string localizedDescription(SpotifyError::Case errorCase, int code, const std::string& message) {
    const auto entry = text(errorCase);
    if (errorCase == SpotifyError::Case::apiError)
        return platform::localized(entry.key, entry.english, entry.comment, code, message);
    return platform::localized(entry.key, entry.english, entry.comment);
}

} // namespace

// Cases without a server answer carry code 0 and an empty message.
SpotifyError::SpotifyError(Case errorCase) : SpotifyError(errorCase, 0, {}) {}

// The base class is initialized before the members, so the description is formatted while
// `message` is still intact, and only then is it moved. The text of what() therefore stays in the
// language in force at construction.
SpotifyError::SpotifyError(Case errorCase, int code, std::string message)
    : std::runtime_error(localizedDescription(errorCase, code, message)), case_(errorCase), code_(code),
      message_(std::move(message)) {}

SpotifyError SpotifyError::apiError(int code, std::string message) {
    return {Case::apiError, code, std::move(message)};
}

// Returns a marked copy and leaves this error as it was. The mark is what
// SpotifyChannel::isGrantRefused reads, so it decides whether a failed refresh counts as revoked
// tokens.
SpotifyError SpotifyError::refusingGrant() const {
    auto refusal = *this;
    refusal.refusesGrant_ = true;
    return refusal;
}

std::string_view SpotifyError::localizationKey() const {
    return text(case_).key;
}

// Unlike what(), this does not depend on the language. Code 500 with the message "down" gives
// "Spotify API error 500: down". fmt::runtime is needed because the format is looked up at run
// time and cannot be checked by the compiler.
std::string SpotifyError::englishText() const {
    const auto english = text(case_).english;
    if (case_ == Case::apiError) return fmt::format(fmt::runtime(english), code_, message_);
    return std::string(english);
}

// Names the case for logs, with details for apiError only: apiError(code: 500, message: "down").
// The message is put in as it is, without escaping quotes.
std::string SpotifyError::debugDescription() const {
    const auto name = std::string(text(case_).name);
    if (case_ != Case::apiError) return name;
    return fmt::format("apiError(code: {}, message: \"{}\")", code_, message_);
}

// No case is reported as final: anything but a rate limit becomes a retry, including notConfigured
// and noResult.
PublishFailure SpotifyError::publishFailure() const {
    return {.kind = isRateLimited() ? PublishFailureKind::rateLimited : PublishFailureKind::retry};
}

} // namespace orvell
