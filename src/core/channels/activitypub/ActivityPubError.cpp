/*
 * Turns an ActivityPub failure into a localised text and into advice for whoever publishes posts.
 * The constructors look up the text for the case, fill in its argument and hand the result to
 * std::runtime_error, so what() is fixed once the object exists. The named factories build the
 * cases that carry a payload, and the one-argument constructor serves the plain ones.
 * publishFailure() then works from the stored case alone, reusing what() as the notification body
 * where the user must be told.
 */
#include "core/channels/activitypub/ActivityPubError.h"

#include "platform/l10n/Localized.h"

#include <string>
#include <utility>

namespace orvell {

namespace {

// The translator comments name the situation; the argument, where there is one, is the server's or
// the system's own text and stays verbatim, as do the protocol names.
platform::LocalizedText textOf(ActivityPubError::Case errorCase) {
    using enum ActivityPubError::Case;
    // There is no default here, so a compiler that warns about unhandled enumerators can point out
    // a new case without a text. unsupportedServer leaves the switch for the return below it,
    // which also gives the function a value on every path.
    switch (errorCase) {
    case oauthFailed:
        return {
            "channel.activityPub.error.authorizationFailed", "Authentication failed: {}",
            "ActivityPub login error; the argument is the server's message. ActivityPub is a protocol name."};
    case postFailed:
        return {"channel.activityPub.error.postFailed", "Failed to post: {}",
                "ActivityPub post error; the argument is the reason. ActivityPub is a protocol name."};
    case networkError:
        return {
            "channel.activityPub.error.networkFailure", "Network error: {}",
            "ActivityPub error when the server could not be reached; the argument is the system's reason."};
    case notAuthenticated:
        return {"channel.activityPub.error.notAuthenticated", "Not connected to any ActivityPub server",
                "ActivityPub error when no account is connected. ActivityPub is a protocol name."};
    case invalidServerURL:
        return {"channel.activityPub.error.invalidServerURL", "Invalid server URL",
                "ActivityPub login error for an address that is not a server URL."};
    case invalidHandle:
        return {"channel.activityPub.error.invalidHandle",
                "Invalid Mastodon handle format. Use @username@server or server URL.",
                "ActivityPub login error for a malformed handle. Mastodon is a protected service name."};
    case serverNotReachable:
        return {"channel.activityPub.error.serverUnreachable", "Server is not reachable",
                "ActivityPub error when the server keeps failing."};
    case tokenExpired:
        return {"channel.activityPub.error.tokenExpired", "Connection expired. Please reconnect.",
                "ActivityPub error when the server no longer accepts the stored access token."};
    case rateLimited:
        return {"channel.activityPub.error.rateLimited", "Rate limited. Please try again later.",
                "ActivityPub error when the server limits requests."};
    case keychainWriteFailed:
        return {"channel.activityPub.error.keychainWriteFailed",
                "Could not save credentials. Please check Keychain access and try again.",
                "ActivityPub login error when the credentials could not be stored in the keyring."};
    case insecureServerURL:
        return {"channel.activityPub.error.insecureServerURL",
                "The server address must start with https:// so that your login stays private.",
                "ActivityPub login error for a server address with http://, which would send the login "
                "unencrypted."};
    case postTooLong:
        return {"channel.activityPub.error.postTooLong",
                "The post is longer than the server's limit of {} characters, even shortened. Shorten "
                "the post template.",
                "ActivityPub error when an automatic post does not fit the server's character limit; the "
                "argument is the limit."};
    case unsupportedServer:
        break;
    }
    return {
        "channel.activityPub.error.unsupportedServer",
        "This server doesn't look like a Mastodon or ActivityPub server.",
        "ActivityPub error when the server's answer is not a Mastodon API answer. Mastodon is a protected "
        "service name; ActivityPub is a protocol name."};
}

// A free function and not a member, because it runs while the std::runtime_error base is being
// built, before case_, message_ and underlying_ exist. The cases that pass an argument here must
// be the ones whose English text in textOf has a "{}"; a new text with a placeholder needs its
// case added to this switch too.
std::string describe(ActivityPubError::Case errorCase, const std::string& message,
                     const std::optional<HttpRequestError>& underlying) {
    const auto text = textOf(errorCase);
    switch (errorCase) {
    case ActivityPubError::Case::oauthFailed:
    case ActivityPubError::Case::postFailed:
    case ActivityPubError::Case::postTooLong:
        return platform::localized(text.key, text.english, text.comment, message);
    case ActivityPubError::Case::networkError:
        // The one-argument constructor can make a networkError without a failed request; the
        // placeholder is then filled with an empty string.
        return platform::localized(text.key, text.english, text.comment,
                                   underlying ? underlying->description() : std::string());
    default:
        return platform::localized(text.key, text.english, text.comment);
    }
}

} // namespace

// Leaves the payload empty. For a case whose text has a placeholder, the factories below are the
// better way in, since they supply what fills it.
ActivityPubError::ActivityPubError(Case errorCase) : ActivityPubError(errorCase, {}, std::nullopt) {}

// Bases are initialised before members, so describe reads message and underlying while they are
// still whole; only afterwards are they moved into the fields.
ActivityPubError::ActivityPubError(Case errorCase, std::string message,
                                   std::optional<HttpRequestError> underlying)
    : std::runtime_error(describe(errorCase, message, underlying)), case_(errorCase),
      message_(std::move(message)), underlying_(std::move(underlying)) {}

ActivityPubError ActivityPubError::oauthFailed(std::string message) {
    return {Case::oauthFailed, std::move(message), std::nullopt};
}

ActivityPubError ActivityPubError::postFailed(std::string message) {
    return {Case::postFailed, std::move(message), std::nullopt};
}

// The message stays empty here: the text comes from the request's own description. Since
// operator== compares only case and message, two network errors with different underlying requests
// are equal.
ActivityPubError ActivityPubError::networkError(HttpRequestError underlying) {
    return {Case::networkError, {}, std::move(underlying)};
}

// The limit travels as text in message_, so a limit of 500 gives message() "500" and an English
// what() that speaks of "the server's limit of 500 characters".
ActivityPubError ActivityPubError::postTooLong(std::size_t characterLimit) {
    return {Case::postTooLong, std::to_string(characterLimit), std::nullopt};
}

// Reads the same table as describe, so the key belongs to the text in what(). Unlike what(), it
// does not depend on the user's language or on the payload.
std::string_view ActivityPubError::localizationKey() const {
    return textOf(case_).key;
}

PublishFailure ActivityPubError::publishFailure() const {
    // Handled ahead of the switch because it is the one case that brings a notice. The body is
    // what(), which already names the limit.
    if (case_ == Case::postTooLong) {
        return {.kind = PublishFailureKind::permanent,
                .notice = PublishFailureNotice{
                    .title = platform::localized("channel.activityPub.postTooLong.notification.title",
                                                 "Post Not Sent",
                                                 "Title of the notification when an automatic ActivityPub "
                                                 "post is longer than the server takes."),
                    .body = what()}};
    }
    switch (case_) {
    case Case::rateLimited:
        return {.kind = PublishFailureKind::rateLimited};
    // A server that no longer takes the login, or an address that cannot be one: waiting cannot
    // help, the user has to sign in or set the server again.
    case Case::notAuthenticated:
    case Case::tokenExpired:
    case Case::invalidServerURL:
    case Case::insecureServerURL:
    case Case::invalidHandle:
    case Case::unsupportedServer:
        return {.kind = PublishFailureKind::needsUser};
    // What remains is oauthFailed, postFailed, networkError, serverNotReachable and
    // keychainWriteFailed. A case added to the enum also lands here and is retried until it is
    // listed above.
    default:
        return {.kind = PublishFailureKind::retry};
    }
}

} // namespace orvell
