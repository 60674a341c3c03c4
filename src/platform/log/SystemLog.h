#pragma once

#include <memory>
#include <string_view>

namespace platform {

// The levels of the unified system log, from least to most severe.
enum class SystemLogLevel { debug, info, notice, error, fault };

// Where the programs' own log lines go: journald when live, a capturing sink in tests. The
// message is always passed as data, never interpreted as a format.
class SystemLog {
public:
    virtual ~SystemLog() = default;

    virtual void write(SystemLogLevel level, std::string_view subsystem, std::string_view category,
                       std::string_view message) = 0;

    // The process-wide sink; journald until a program or test installs another.
    static std::shared_ptr<SystemLog> shared();
    static void setShared(std::shared_ptr<SystemLog> log);
};

} // namespace platform
