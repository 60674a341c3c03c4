/*
 * Gives each kind of Deezer failure its localised text, its English text and a short form for
 * logs. One table holds the key, English pattern and translator's note for each case, and both the
 * constructor and the accessors read from it, so the texts cannot drift apart. The localised text
 * is made once, at construction, and kept by the base class; the English and log forms are built
 * on demand from the stored case, code and message.
 */
#include "core/enrichment/DeezerError.h"

#include "platform/l10n/Localized.h"

#include <fmt/format.h>

#include <utility>

namespace orvell {

namespace {

platform::LocalizedText textOf(DeezerError::Case errorCase) {
    using Case = DeezerError::Case;
    switch (errorCase) {
    case Case::apiError:
        // The placeholders take the code first and then the message; localizedText and englishText
        // both pass them in that order.
        return {"channel.error.deezer.apiError", "Deezer API error {}: {}",
                "Deezer API failure. The interpolated response code and server message must remain verbatim. "
                "Deezer is a protected service name."};
    case Case::isrcNotFound:
        return {
            "channel.error.deezer.isrcNotFound", "ISRC not found in Deezer",
            "Error displayed when Deezer has no track for the recognized track's ISRC. Deezer and ISRC are "
            "protected terms."};
    case Case::rateLimitExceeded:
        return {
            "channel.error.deezer.rateLimited", "Deezer rate limit exceeded",
            "Error displayed when Deezer rate-limits an enrichment request. Deezer is a protected service "
            "name."};
    // This case leaves the switch and uses the return below it, so the function ends in a return
    // on every path.
    case Case::serviceOffline:
        break;
    }
    return {"channel.error.deezer.serviceUnavailable", "Deezer service is temporarily unavailable",
            "Error displayed when the Deezer service is temporarily unavailable for enrichment. Deezer is a "
            "protected service name."};
}

// These names go into log lines and are not localised, so they read the same in every language.
std::string_view caseName(DeezerError::Case errorCase) {
    using Case = DeezerError::Case;
    switch (errorCase) {
    case Case::apiError:
        return "apiError";
    case Case::isrcNotFound:
        return "isrcNotFound";
    case Case::rateLimitExceeded:
        return "rateLimitExceeded";
    case Case::serviceOffline:
        break;
    }
    return "serviceOffline";
}

std::string localizedText(DeezerError::Case errorCase, std::int64_t code, const std::string& message) {
    const auto text = textOf(errorCase);
    // Only the text of apiError has placeholders, so only that case passes arguments.
    if (errorCase == DeezerError::Case::apiError)
        return platform::localized(text.key, text.english, text.comment, code, message);
    return platform::localized(text.key, text.english, text.comment);
}

} // namespace

DeezerError::DeezerError(Case errorCase) : DeezerError(errorCase, 0, {}) {}

DeezerError DeezerError::apiError(std::int64_t code, std::string message) {
    return DeezerError(Case::apiError, code, std::move(message));
}

// The base class is initialised before the members, so the text is formatted from `message` before
// the last initialiser moves it away.
DeezerError::DeezerError(Case errorCase, std::int64_t code, std::string message)
    : std::runtime_error(localizedText(errorCase, code, message)), case_(errorCase), code_(code),
      message_(std::move(message)) {}

std::string_view DeezerError::localizationKey() const {
    return textOf(case_).key;
}

std::string DeezerError::englishText() const {
    // The pattern comes from the table at run time, so fmt::runtime is needed to get past fmt's
    // compile-time check of format strings.
    if (case_ == Case::apiError) return fmt::format(fmt::runtime(textOf(case_).english), code_, message_);
    return std::string(textOf(case_).english);
}

std::string DeezerError::caseDescription() const {
    // Code 100 with the message Quota reads: apiError(code: 100, message: "Quota").
    if (case_ == Case::apiError) return fmt::format("apiError(code: {}, message: \"{}\")", code_, message_);
    return std::string(caseName(case_));
}

std::string deezerUnknownErrorText() {
    return platform::localized("channel.deezer.api.unknownError", "Unknown error",
                               "Fallback label when a Deezer API response contains no error message. Deezer "
                               "and API are protected terms.");
}

} // namespace orvell
