#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace platform {

class Database;

struct DatabaseConfiguration {
    // Switched on with "PRAGMA foreign_keys = ON" when the connection opens.
    bool foreignKeysEnabled = true;
    bool readOnly = false;
    // None: a statement that meets another connection's lock fails at once with SQLITE_BUSY.
    std::optional<std::chrono::milliseconds> busyTimeout;
    // Runs once for each new connection, after the layer's own setup (e.g. journal mode, functions).
    std::function<void(Database&)> prepareDatabase;
};

} // namespace platform
