/*
 * Finds an exception's own classification by a cast to ClassifiedError; an error without one
 * counts as a retry, never as a rate limit.
 */
#include "core/channels/framework/PublishFailure.h"

namespace orvell {

PublishFailure publishFailureOf(const std::exception& error) {
    const auto* classified = dynamic_cast<const ClassifiedError*>(&error);
    return classified == nullptr ? PublishFailure{} : classified->publishFailure();
}

bool isRateLimitRefusal(const std::exception& error) {
    return publishFailureOf(error).kind == PublishFailureKind::rateLimited;
}

} // namespace orvell
