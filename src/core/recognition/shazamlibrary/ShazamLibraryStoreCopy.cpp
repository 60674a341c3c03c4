#include "core/recognition/shazamlibrary/ShazamLibraryStoreCopy.h"

#include "platform/database/DatabaseError.h"

#include <sqlite3.h>

#include <memory>

namespace orvell {

namespace {

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// A writer of the store may hold its lock for a moment (a checkpoint, or a store without a
// write-ahead log); the copy waits for it rather than failing.
constexpr int busyTimeoutMilliseconds = 5000;

[[noreturn]] void throwConnectionError(sqlite3* connection, int resultCode) {
    const char* message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(resultCode);
    throw platform::DatabaseError(resultCode, message);
}

Connection open(const std::filesystem::path& file, int flags) {
    sqlite3* connection = nullptr;
    const int result = sqlite3_open_v2(file.c_str(), &connection, flags, nullptr);
    Connection owned(connection);
    if (result != SQLITE_OK) throwConnectionError(connection, result);
    sqlite3_extended_result_codes(connection, 1);
    return owned;
}

void copyDatabase(const std::filesystem::path& source, const std::filesystem::path& destination) {
    const auto store = open(source, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(store.get(), busyTimeoutMilliseconds);
    const auto copy = open(destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", store.get(), "main");
    if (backup == nullptr) throwConnectionError(copy.get(), sqlite3_errcode(copy.get()));
    // All pages in one step, so one read transaction covers the whole copy.
    const int stepResult = sqlite3_backup_step(backup, -1);
    const int finishResult = sqlite3_backup_finish(backup);
    if (stepResult != SQLITE_DONE) throw platform::DatabaseError(stepResult, sqlite3_errstr(stepResult));
    if (finishResult != SQLITE_OK) throwConnectionError(copy.get(), finishResult);
    // The copy is read on its own; a rollback journal needs no companion files.
    const int journalResult =
        sqlite3_exec(copy.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    if (journalResult != SQLITE_OK) throwConnectionError(copy.get(), journalResult);
}

} // namespace

ShazamLibraryStoreCopy::ShazamLibraryStoreCopy(const std::filesystem::path& store,
                                               const std::filesystem::path& temporaryFolder)
    : folder_(temporaryFolder), file_(folder_.path() / store.filename()) {
    copyDatabase(store, file_);
}

} // namespace orvell
