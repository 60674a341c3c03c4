#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plintha {

// Sends a plain message to error tracking as an event.
struct SentryCaptureClient {
    std::function<void(const std::string& message)> capture;

    // Keeps the messages instead of sending them.
    class Spy {
    public:
        void record(std::string message);
        std::vector<std::string> capturedMessages() const;

    private:
        mutable std::mutex lock_;
        std::vector<std::string> capturedMessages_;
    };

    // Through the current SentryClient; nothing while error tracking is off.
    static SentryCaptureClient live();
    static SentryCaptureClient spying(std::shared_ptr<Spy> spy);
};

// Live: live(). Test: spying on a spy of its own; a test that checks messages sets spying(spy).
struct SentryCaptureClientKey {
    using Value = SentryCaptureClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace plintha
