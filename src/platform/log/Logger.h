#pragma once

#include "platform/log/SystemLog.h"

#include <string>
#include <string_view>

namespace platform {

// A subsystem and category to log under; every line goes to the shared system log at the
// moment it is written, so a sink installed later is honoured.
class Logger {
public:
    Logger(std::string subsystem, std::string category);

    void info(std::string_view message) const;
    void error(std::string_view message) const;

private:
    std::string subsystem_;
    std::string category_;
};

} // namespace platform
