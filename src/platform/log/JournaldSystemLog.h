#pragma once

#include "platform/log/SystemLog.h"

namespace platform {

// Sends each line to journald with its priority and the fields ORVELL_SUBSYSTEM and
// ORVELL_CATEGORY, under the identifier "orvell". Without a running journal lines are dropped:
// logging never fails the caller.
class JournaldSystemLog final : public SystemLog {
public:
    void write(SystemLogLevel level, std::string_view subsystem, std::string_view category,
               std::string_view message) override;
};

} // namespace platform
