#pragma once

#include "core/recognition/MusicRecognitionSession.h"

#include <functional>
#include <memory>
#include <stop_token>

namespace orvell {

// A session that does what its handlers say. Set the handlers before the session is used.
class MockMusicRecognitionSession final : public MusicRecognitionSession {
public:
    std::function<void()> prepareHandler = [] {};
    // Gets the attempt's stop token, so that a handler which waits can end when it is stopped.
    std::function<RecognitionSessionResult(std::stop_token stop)> resultHandler = [](std::stop_token) {
        return RecognitionSessionResult(RecognitionNoMatch{});
    };
    std::function<void()> cancelHandler = [] {};

    void prepare() override { prepareHandler(); }
    RecognitionSessionResult nextResult(std::stop_token stop) override {
        return resultHandler(std::move(stop));
    }
    void cancel() override { cancelHandler(); }
};

class MockMusicRecognitionSessionProvider final : public MusicRecognitionSessionProvider {
public:
    using CreateSession = std::function<std::shared_ptr<MusicRecognitionSession>()>;

    // Makes a default MockMusicRecognitionSession on every call.
    MockMusicRecognitionSessionProvider();
    explicit MockMusicRecognitionSessionProvider(CreateSession createSessionHandler)
        : createSessionHandler_(std::move(createSessionHandler)) {}

    std::shared_ptr<MusicRecognitionSession> makeSession() const override { return createSessionHandler_(); }

private:
    CreateSession createSessionHandler_;
};

} // namespace orvell
