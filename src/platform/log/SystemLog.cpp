/*
 * Keeps the process-wide log sink behind a mutex, which guards swapping and copying the pointer
 * but not the sink's write calls.
 */
#include "platform/log/SystemLog.h"

#include "platform/log/JournaldSystemLog.h"

#include <mutex>

namespace platform {

namespace {
std::mutex sharedMutex;
std::shared_ptr<SystemLog>& sharedLog() {
    // Created on first access, including when that access is setShared.
    static std::shared_ptr<SystemLog> log = std::make_shared<JournaldSystemLog>();
    return log;
}
} // namespace

std::shared_ptr<SystemLog> SystemLog::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedLog();
}

void SystemLog::setShared(std::shared_ptr<SystemLog> log) {
    std::lock_guard lock(sharedMutex);
    sharedLog() = std::move(log);
}

} // namespace platform
