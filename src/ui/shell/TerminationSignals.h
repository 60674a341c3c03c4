#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace orvell {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread, so that the program ends
// through its ordinary quit path and stops its services. One at a time per process.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    // Puts the default handling back.
    ~TerminationSignals();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace orvell
