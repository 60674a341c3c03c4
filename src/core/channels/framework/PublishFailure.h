#pragma once

#include <exception>
#include <optional>
#include <string>

namespace orvell {

// How the outbox worker treats a publication that failed.
enum class PublishFailureKind {
    // A passing fault (no network, a time-out, the server down or busy, a cut-off reply): the
    // attempt is counted, the entry stays pending and is tried again, for as long as it takes; the
    // instance's run ends and the instance waits longer after each such run.
    retry,
    // The service refused for now: the entry goes back to pending and the instance's run ends
    // without counting an attempt.
    rateLimited,
    // The service refused this request as invalid and retrying cannot help: the entry stops at
    // once and the user is told.
    permanent,
    // The instance's set-up needs the user (rejected credentials, no export folder): the entry
    // stops, the instance's run ends and the user is asked to complete the set-up in the Channels
    // window, where the instance's type is selected.
    needsUser,
};

// What the user is shown about a failure that is permanent or needs them.
struct PublishFailureNotice {
    std::string title;
    std::string body;

    friend bool operator==(const PublishFailureNotice&, const PublishFailureNotice&) = default;
};

// What a failed publication means for its outbox entry.
struct PublishFailure {
    PublishFailureKind kind = PublishFailureKind::retry;
    // The warning logged after the listen's prefix; none logs "Failed to publish to <instance>:
    // <error>".
    std::optional<std::string> logLine{};
    std::optional<PublishFailureNotice> notice{};
    // The message kept on the entry; none keeps the error's what().
    std::optional<std::string> entryMessage{};

    friend bool operator==(const PublishFailure&, const PublishFailure&) = default;
};

// Implemented by the errors of a channel that know how the outbox worker must treat them: each
// error classifies itself, so publishing needs to know no particular error type.
class ClassifiedError {
public:
    virtual ~ClassifiedError() = default;

    virtual PublishFailure publishFailure() const = 0;
};

// The failure `error` describes: its own classification, a retry for an error that has none.
PublishFailure publishFailureOf(const std::exception& error);

// Whether `error` is a service's refusal because of a rate limit, which pauses an instance's
// publishing instead of counting a failed attempt.
bool isRateLimitRefusal(const std::exception& error);

} // namespace orvell
