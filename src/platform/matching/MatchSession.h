#pragma once

#include "platform/audio/PcmBuffer.h"
#include "platform/matching/CatalogIndex.h"
#include "platform/matching/MatchedMediaItem.h"
#include "platform/matching/MatchingError.h"
#include "platform/matching/StreamingMatcher.h"

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace platform {

class MatchSession;

// Told the session's one verdict, on the session's own thread.
class MatchSessionDelegate {
public:
    virtual ~MatchSessionDelegate() = default;

    virtual void didFindMatch(MatchSession& session, const Match& match) = 0;
    // `error` is none when the audio simply matched nothing.
    virtual void didNotFindMatch(MatchSession& session, const std::optional<MatchingError>& error) = 0;
};

// Gives the catalogue to match against; may throw MatchingError.
using CatalogProvider = std::function<std::shared_ptr<const CatalogIndex>()>;

// A streaming match: takes captured buffers in any format with their times and reports exactly one
// verdict to its delegate — a match, no match, or an error (the catalogue cannot be read or is
// empty, or the audio format is unusable). Buffers after the verdict are ignored. Fingerprinting
// and lookups run on the session's own thread, so feeding never blocks a capture thread for long.
class MatchSession {
public:
    // The delegate is held weakly; the catalogue is loaded on the session's thread.
    MatchSession(CatalogProvider catalog, std::weak_ptr<MatchSessionDelegate> delegate);
    MatchSession(CatalogProvider catalog, std::weak_ptr<MatchSessionDelegate> delegate,
                 StreamingMatcher::Options options);
    // Stops the session's thread; may also be reached from inside a delegate callback.
    ~MatchSession();

    MatchSession(const MatchSession&) = delete;
    MatchSession& operator=(const MatchSession&) = delete;

    // From any thread.
    void matchStreamingBuffer(const PcmBufferView& buffer, std::optional<AudioTime> time);

private:
    struct State;

    static void run(std::stop_token stop, const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::jthread worker_;
};

} // namespace platform
