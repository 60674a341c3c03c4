/*
 * Records log lines in memory under a mutex and, through the scoped class, swaps such a recorder
 * in as the shared sink.
 */
#include "platform/log/CapturingSystemLog.h"

namespace platform {

void CapturingSystemLog::write(SystemLogLevel level, std::string_view subsystem, std::string_view category,
                               std::string_view message) {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(subsystem), std::string(category), std::string(message)});
}

std::vector<SystemLogEntry> CapturingSystemLog::entries() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so later writes do not alter what the caller holds.
    return entries_;
}

ScopedCapturingSystemLog::ScopedCapturingSystemLog()
    : previous_(SystemLog::shared()), log_(std::make_shared<CapturingSystemLog>()) {
    SystemLog::setShared(log_);
}

ScopedCapturingSystemLog::~ScopedCapturingSystemLog() {
    SystemLog::setShared(previous_);
}

} // namespace platform
