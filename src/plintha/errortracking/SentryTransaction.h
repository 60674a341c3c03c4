#pragma once

#include "plintha/errortracking/SentryTrace.h"

#include <memory>
#include <string>

namespace plintha {

class SentryClient;

// One piece of work recorded as a performance trace, from construction to destruction, with the
// HTTP exchanges that its thread makes meanwhile as its "http.client" spans. Records and sends
// nothing while error tracking is off or when the sampler leaves the trace out. Lives on the
// thread that made it.
class SentryTransaction {
public:
    SentryTransaction(std::string name, std::string operation);
    // Sends the transaction.
    ~SentryTransaction();

    SentryTransaction(const SentryTransaction&) = delete;
    SentryTransaction& operator=(const SentryTransaction&) = delete;

    void setTag(std::string key, std::string value);
    // The work failed; the transaction ends with the status "internal_error" instead of "ok".
    void setFailed();

    // The trace recorded on this thread, null when none: what a task doing part of the work on
    // another thread hands to a Scope there.
    static std::shared_ptr<SentryTrace> current();

    // Makes `trace` the current one of this thread while it lives.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<SentryTrace> trace);
        ~Scope();

        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<SentryTrace> previous_;
    };

private:
    std::shared_ptr<SentryClient> client_;
    std::shared_ptr<SentryTrace> trace_;
    Scope scope_;
    bool isFailed_ = false;
};

} // namespace plintha
