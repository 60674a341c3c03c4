#pragma once

#include "platform/database/DatabaseConfiguration.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/database/Migrator.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {

namespace detail {
class HistoryListCache;
}

// Opening the database file failed; what() is the whole message, e.g.
// "Failed to initialize database at /path/tracks.sqlite: SQLite error 1: ...".
class TrackDatabaseOpeningError : public std::runtime_error {
public:
    TrackDatabaseOpeningError(std::filesystem::path path, std::string reason, bool isLocked = false);

    // The file that could not be opened.
    const std::filesystem::path& path() const { return path_; }
    // Why, e.g. "SQLite error 26: file is not a database".
    const std::string& reason() const { return reason_; }
    // Another connection held the file's lock for longer than the busy time-out.
    bool isLocked() const { return isLocked_; }

private:
    std::filesystem::path path_;
    std::string reason_;
    bool isLocked_;
};

// The owner of the history database "tracks.sqlite" in the application's data folder: one
// connection, migrated to the current schema, cleaned of outbox entries whose listen is gone and
// checked for foreign-key violations before anyone else may use it.
class TrackDatabase {
public:
    static constexpr std::string_view fileName = "tracks.sqlite";
    // Other connections (the diagnostics report's) read the same file; a write that meets their
    // lock waits this long instead of failing at once and losing the listen it was saving.
    static constexpr std::chrono::milliseconds busyTimeout{3000};

    // The application's database: opens the file in appGroupContainer() and runs the opening
    // sequence on the calling thread. Throws TrackDatabaseOpeningError, also when there is no
    // data folder; a file that cannot be opened is left as it was.
    static std::shared_ptr<TrackDatabase> openInAppGroupContainer();

    // Runs the opening sequence over an open queue (of any file, or in memory): pending
    // migrations, outbox orphan cleanup, foreign-key check. Throws the first error.
    explicit TrackDatabase(platform::DatabaseQueue queue);
    ~TrackDatabase();
    TrackDatabase(const TrackDatabase&) = delete;
    TrackDatabase& operator=(const TrackDatabase&) = delete;

    // Opens the file at `path` (creating its folder) with connectionConfiguration() and builds
    // the database over it. Throws TrackDatabaseOpeningError.
    static std::unique_ptr<TrackDatabase> open(const std::filesystem::path& path);

    platform::DatabaseQueue& dbQueue() { return dbQueue_; }
    // The History lists built so far, for the history reads.
    detail::HistoryListCache& historyLists() { return *historyLists_; }

    // The layer's defaults, the busy time-out above, and a preparation that switches on the
    // write-ahead log and registers "fold".
    static platform::DatabaseConfiguration connectionConfiguration();

    // Runs SQLite's quick check of the file at `path` on a read-only connection of its own, so
    // that it holds up no access of the application's queue; answers what it found wrong, empty
    // for a sound file. Gives up, answering nothing, once `stop` is requested. Throws
    // platform::DatabaseError when the file cannot be opened or the check cannot run.
    static std::vector<std::string> quickCheck(const std::filesystem::path& path, std::stop_token stop);

    // Whether another connection holds the write lock of the file at `path` now; answers at once.
    // False also when the file cannot be opened, as opening it then says why.
    static bool isWriteLocked(const std::filesystem::path& path);

    // The shared data folder of the application's programs: $XDG_DATA_HOME/orvell, else
    // ~/.local/share/orvell; nullopt when neither variable is set.
    static std::optional<std::filesystem::path> appGroupContainer();

    static const platform::Migrator& migrator();

private:
    platform::DatabaseQueue dbQueue_;
    std::unique_ptr<detail::HistoryListCache> historyLists_;
};

} // namespace orvell
