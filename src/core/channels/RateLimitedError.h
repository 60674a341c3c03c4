#pragma once

namespace orvell {

// Implemented by service errors so that the outbox worker can tell a rate limit, which pauses
// publishing, from a failure, which counts an attempt.
class RateLimitedError {
public:
    virtual ~RateLimitedError() = default;

    virtual bool isRateLimited() const = 0;
};

} // namespace orvell
