#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace orvell::testing {

// What fake clients were asked, in order, from whichever thread asked. For tests.
class CallRecorder {
public:
    void record(std::string call) {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    std::vector<std::string> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

} // namespace orvell::testing
