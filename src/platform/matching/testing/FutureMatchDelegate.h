#pragma once

#include "platform/matching/MatchSession.h"

#include <future>
#include <optional>
#include <variant>

namespace platform {

using MatchSessionVerdict = std::variant<Match, std::optional<MatchingError>>;

// Hands a session's one verdict to a future, for tests that wait for it.
class FutureMatchDelegate : public MatchSessionDelegate {
public:
    void didFindMatch(MatchSession&, const Match& match) override { promise_.set_value(match); }
    void didNotFindMatch(MatchSession&, const std::optional<MatchingError>& error) override {
        promise_.set_value(error);
    }
    std::future<MatchSessionVerdict> verdict() { return promise_.get_future(); }

private:
    std::promise<MatchSessionVerdict> promise_;
};

} // namespace platform
