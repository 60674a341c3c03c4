#pragma once

#include "core/recognition/RecognitionSessionResult.h"

#include <memory>
#include <stop_token>

namespace orvell {

// Turns requests to listen into verdicts, one attempt at a time. The recognition service keeps a
// session from cycle to cycle and makes a new one after a stall or a capture failure.
class MusicRecognitionSession {
public:
    virtual ~MusicRecognitionSession() = default;

    // Readies the session before an attempt; does not fail.
    virtual void prepare() = 0;

    // Runs one attempt and returns its verdict. Attempts of one session run one after another,
    // never two at once. A stop request ends the attempt as cancel() does.
    virtual RecognitionSessionResult nextResult(std::stop_token stop) = 0;

    // Ends the waiting attempt with no match at once; when none waits and the current attempt
    // has not resolved, the next attempt ends so without listening. Harmless when repeated or
    // when nothing runs. Callable from any thread.
    virtual void cancel() = 0;
};

class MusicRecognitionSessionProvider {
public:
    virtual ~MusicRecognitionSessionProvider() = default;

    // A new session, independent of every other.
    virtual std::shared_ptr<MusicRecognitionSession> makeSession() const = 0;
};

// Live: sessions over the audio capture and the matcher. Test: a mock provider whose sessions
// prepare nothing, answer no match and ignore cancelling.
struct MusicRecognitionSessionProviderKey {
    using Value = std::shared_ptr<const MusicRecognitionSessionProvider>;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
