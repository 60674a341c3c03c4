/*
 * Passes migration log lines to the system log and to a diagnostics log that may become ready
 * later. One process-wide state holds the connected callbacks and the buffer, and a mutex guards
 * both. log() either forwards a line or buffers it, and flush() empties the buffer in order.
 */
#include "core/database/MigrationLogger.h"

#include "platform/log/Logger.h"
#include "plintha/appdetails/BundleInfo.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvell {

namespace {

struct BufferedMessage {
    std::string message;
    std::source_location location;
};

// The lock lets an early database opening overlap the launch's flush safely.
struct LoggerState {
    std::mutex mutex;
    MigrationLogger::DiagnosticsLog diagnosticsLog;
    std::vector<BufferedMessage> buffer;

    // Both callbacks are tested before the call, because calling an empty std::function throws.
    bool isReady() const { return diagnosticsLog.isReady && diagnosticsLog.log && diagnosticsLog.isReady(); }
};

// Created at the first use, so logging works however early it starts.
LoggerState& state() {
    static LoggerState instance;
    return instance;
}

const platform::Logger& systemLogger() {
    static const platform::Logger logger(
        plintha::BundleInfo::main().bundleIdentifier().value_or("co.tavrin.Orvell"), "Migrations");
    return logger;
}

std::string prefixed(std::string_view message) {
    return "[Migration] " + std::string(message);
}

} // namespace

void MigrationLogger::setDiagnosticsLog(DiagnosticsLog diagnosticsLog) {
    std::lock_guard lock(state().mutex);
    state().diagnosticsLog = std::move(diagnosticsLog);
}

void MigrationLogger::log(std::string_view message, std::source_location location) {
    systemLogger().info(message);
    auto& logger = state();
    // Held while the callbacks run, so they must not call back into MigrationLogger: std::mutex is
    // not recursive.
    std::lock_guard lock(logger.mutex);
    if (logger.isReady()) {
        logger.diagnosticsLog.log(prefixed(message), location);
    } else {
        // Copied, since the caller's text may be gone by the flush; the prefix is added then.
        logger.buffer.push_back({std::string(message), location});
    }
}

void MigrationLogger::flush() {
    auto& logger = state();
    std::lock_guard lock(logger.mutex);
    if (!logger.isReady()) {
        systemLogger().error("flush() called before DiagnosticsManager.setup()");
        return;
    }
    for (const auto& buffered : logger.buffer)
        logger.diagnosticsLog.log(prefixed(buffered.message), buffered.location);
    logger.buffer.clear();
}

void MigrationLogger::resetForTesting() {
    std::lock_guard lock(state().mutex);
    state().diagnosticsLog = {};
    state().buffer.clear();
}

} // namespace orvell
