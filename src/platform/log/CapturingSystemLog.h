#pragma once

#include "platform/log/SystemLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct SystemLogEntry {
    SystemLogLevel level;
    std::string subsystem;
    std::string category;
    std::string message;

    friend bool operator==(const SystemLogEntry&, const SystemLogEntry&) = default;
};

// Keeps every line so tests can check what was logged.
class CapturingSystemLog final : public SystemLog {
public:
    void write(SystemLogLevel level, std::string_view subsystem, std::string_view category,
               std::string_view message) override;

    std::vector<SystemLogEntry> entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<SystemLogEntry> entries_;
};

// Captures the shared system log while it lives and puts the previous sink back afterwards.
class ScopedCapturingSystemLog {
public:
    ScopedCapturingSystemLog();
    ~ScopedCapturingSystemLog();

    ScopedCapturingSystemLog(const ScopedCapturingSystemLog&) = delete;
    ScopedCapturingSystemLog& operator=(const ScopedCapturingSystemLog&) = delete;

    std::vector<SystemLogEntry> entries() const { return log_->entries(); }

private:
    std::shared_ptr<SystemLog> previous_;
    std::shared_ptr<CapturingSystemLog> log_;
};

} // namespace platform
