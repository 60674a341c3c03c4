#include "core/database/TrackDatabase.h"

#include "core/database/Fold.h"
#include "core/database/HistoryListCache.h"
#include "core/database/Migrations.h"
#include "plintha/appdetails/BundleInfo.h"

#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace orvell {

namespace {

using platform::Database;

constexpr std::string_view quickCheckStatement = "PRAGMA quick_check";

constexpr std::string_view orphanCleanup = "DELETE FROM channel_outbox\n"
                                           "WHERE listen_id NOT IN (SELECT id FROM listens)";

// An outbox entry whose listen is gone (left by an earlier build) would fail the foreign-key
// check of every pending migration, and so every launch. Only the current shape of the outbox
// has listens to refer to.
void removeOrphanedOutboxEntriesBeforeMigrating(Database& db) {
    if (!db.tableExists("channel_outbox") || !db.tableExists("listens")) return;
    for (const auto& column : db.columns("channel_outbox")) {
        if (column.name == "listen_id") {
            db.execute(orphanCleanup);
            return;
        }
    }
}

// The check reads every row of every table with a foreign key, so it runs only when a write may
// have broken one since the last check passed (the file records it), and on a file older than
// that record.
void checkForeignKeys(Database& db) {
    constexpr std::string_view pending = "foreign_key_check_pending";
    if (db.tableExists(pending) &&
        !db.fetchScalar<bool>("SELECT EXISTS (SELECT 1 FROM foreign_key_check_pending)"))
        return;
    const auto violations = db.foreignKeyViolations();
    if (violations.empty()) {
        if (db.tableExists(pending)) db.execute("DELETE FROM foreign_key_check_pending");
        return;
    }
    std::string list = "[";
    for (std::size_t index = 0; index < violations.size(); ++index) {
        if (index > 0) list += ", ";
        list += violations[index].description();
    }
    list += "]";
    throw platform::DatabaseError(SQLITE_ERROR, "Foreign key violations after cleanup: " + list);
}

} // namespace

TrackDatabaseOpeningError::TrackDatabaseOpeningError(std::filesystem::path path, std::string reason,
                                                     bool isLocked)
    : std::runtime_error("Failed to initialize database at " + path.string() + ": " + reason),
      path_(std::move(path)), reason_(std::move(reason)), isLocked_(isLocked) {}

TrackDatabase::TrackDatabase(platform::DatabaseQueue queue)
    : dbQueue_(std::move(queue)), historyLists_(std::make_unique<detail::HistoryListCache>(dbQueue_)) {
    dbQueue_.write(removeOrphanedOutboxEntriesBeforeMigrating);
    migrator().migrate(dbQueue_);
    dbQueue_.write([](Database& db) { db.execute(orphanCleanup); });
    dbQueue_.write(checkForeignKeys);
}

TrackDatabase::~TrackDatabase() = default;

std::unique_ptr<TrackDatabase> TrackDatabase::open(const std::filesystem::path& path) {
    try {
        const auto directory = path.parent_path();
        if (!directory.empty() && !std::filesystem::exists(directory))
            std::filesystem::create_directories(directory);
        return std::make_unique<TrackDatabase>(platform::DatabaseQueue(path, connectionConfiguration()));
    } catch (const platform::DatabaseError& error) {
        throw TrackDatabaseOpeningError(path, error.what(),
                                        error.isBusy() || error.resultCode() == SQLITE_LOCKED);
    } catch (const std::exception& error) {
        throw TrackDatabaseOpeningError(path, error.what());
    }
}

std::shared_ptr<TrackDatabase> TrackDatabase::openInAppGroupContainer() {
    const auto container = appGroupContainer();
    if (!container) {
        throw TrackDatabaseOpeningError(std::string(fileName),
                                        "App Group container not available: group." +
                                            plintha::BundleInfo::main().bundleIdentifier().value_or(""));
    }
    return open(*container / fileName);
}

platform::DatabaseConfiguration TrackDatabase::connectionConfiguration() {
    platform::DatabaseConfiguration configuration;
    configuration.busyTimeout = busyTimeout;
    configuration.prepareDatabase = [](Database& db) {
        db.execute("PRAGMA journal_mode = WAL");
        // The History list reads every listen; with SQLite's default 2 MB page cache each such read
        // goes back to the file. 64 MB holds the whole file of a long-used installation.
        db.execute("PRAGMA cache_size = -65536");
        db.addFunction(foldFunction());
    };
    return configuration;
}

std::vector<std::string> TrackDatabase::quickCheck(const std::filesystem::path& path, std::stop_token stop) {
    sqlite3* opened = nullptr;
    const int openResult = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> connection(opened, &sqlite3_close);
    const auto failure = [&](int result) {
        return platform::DatabaseError(result,
                                       connection ? sqlite3_errmsg(connection.get()) : sqlite3_errstr(result),
                                       std::string(quickCheckStatement));
    };
    if (openResult != SQLITE_OK) throw failure(openResult);
    // SQLite looks at an interruption also inside the check itself, which is one step of the
    // statement.
    const std::stop_callback interrupt(stop, [&] { sqlite3_interrupt(connection.get()); });
    sqlite3_stmt* prepared = nullptr;
    const int prepareResult =
        sqlite3_prepare_v2(connection.get(), quickCheckStatement.data(),
                           static_cast<int>(quickCheckStatement.size()), &prepared, nullptr);
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(prepared, &sqlite3_finalize);
    if (prepareResult != SQLITE_OK) throw failure(prepareResult);
    // An interruption reaches only a statement that has begun.
    if (stop.stop_requested()) return {};
    std::vector<std::string> problems;
    for (;;) {
        const int result = sqlite3_step(statement.get());
        if (result == SQLITE_DONE) break;
        if (result == SQLITE_INTERRUPT) return {};
        if (result != SQLITE_ROW) {
            // A check that cannot read on has found damage too.
            if (result == SQLITE_CORRUPT || result == SQLITE_NOTADB) {
                problems.emplace_back(sqlite3_errmsg(connection.get()));
                break;
            }
            throw failure(result);
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        if (text != nullptr && std::string_view(text) != "ok") problems.emplace_back(text);
    }
    if (stop.stop_requested()) return {};
    return problems;
}

bool TrackDatabase::isWriteLocked(const std::filesystem::path& path) {
    // Opening a file that is gone would make an empty one.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) return false;
    try {
        platform::DatabaseQueue probe(path);
        probe.writeWithoutTransaction([](Database& db) {
            db.execute("BEGIN IMMEDIATE");
            db.execute("ROLLBACK");
        });
        return false;
    } catch (const platform::DatabaseError& error) {
        return error.isBusy() || error.resultCode() == SQLITE_LOCKED;
    }
}

std::optional<std::filesystem::path> TrackDatabase::appGroupContainer() {
    // Relative values are invalid by the XDG base directory rules and are ignored.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME");
        dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
        return std::filesystem::path(dataHome) / "orvell";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "orvell";
    }
    return std::nullopt;
}

const platform::Migrator& TrackDatabase::migrator() {
    static const platform::Migrator instance = makeTrackDatabaseMigrator();
    return instance;
}

} // namespace orvell
