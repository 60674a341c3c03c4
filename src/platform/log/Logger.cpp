/*
 * Forwards messages to the shared sink with a stored subsystem and category, fetching the sink on
 * each call rather than keeping a reference to it.
 */
#include "platform/log/Logger.h"

namespace platform {

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::info(std::string_view message) const {
    SystemLog::shared()->write(SystemLogLevel::info, subsystem_, category_, message);
}

void Logger::error(std::string_view message) const {
    SystemLog::shared()->write(SystemLogLevel::error, subsystem_, category_, message);
}

} // namespace platform
