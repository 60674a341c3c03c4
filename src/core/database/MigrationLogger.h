#pragma once

#include <functional>
#include <source_location>
#include <string_view>

namespace orvell {

// The log of the history database's migrations. Migrations may run before diagnostics logging
// is ready, and the diagnostics log drops such lines; this logger keeps them until flush().
// Every line also goes to the system log at once (subsystem: the bundle identifier, category
// "Migrations").
class MigrationLogger {
public:
    // How the logger reaches the diagnostics log; the application connects it to its
    // DiagnosticsManager at launch. Without one, logging counts as not ready.
    struct DiagnosticsLog {
        std::function<bool()> isReady;
        std::function<void(std::string_view message, const std::source_location& location)> log;
    };

    MigrationLogger() = delete;

    static void setDiagnosticsLog(DiagnosticsLog diagnosticsLog);

    // Writes "[Migration] " and the message to the diagnostics log when it is ready, else keeps
    // the message with its source position for flush().
    static void log(std::string_view message,
                    std::source_location location = std::source_location::current());

    // Hands the kept lines, oldest first, to the diagnostics log. Before it is ready, writes an
    // error to the system log instead and keeps them.
    static void flush();

    // Forgets kept lines and the diagnostics log, for tests.
    static void resetForTesting();
};

} // namespace orvell
