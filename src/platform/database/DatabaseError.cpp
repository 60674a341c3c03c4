/*
 * Builds the what() text from a result code, message and optional statement, and classifies errors
 * by the primary code, so extended variants count as their base error.
 */
#include "platform/database/DatabaseError.h"

#include <sqlite3.h>

namespace platform {

namespace {
std::string describe(int extendedResultCode, const std::string& message,
                     const std::optional<std::string>& sql) {
    // The low byte is the primary code: 787 (SQLITE_CONSTRAINT_FOREIGNKEY) gives "SQLite error 19:
    // ".
    auto description = "SQLite error " + std::to_string(extendedResultCode & 0xff) + ": " + message;
    if (sql && !sql->empty()) description += " - while executing `" + *sql + "`";
    return description;
}
} // namespace

// The base class is initialised before the members, so describe() reads both strings before they
// are moved from.
DatabaseError::DatabaseError(int extendedResultCode, std::string message, std::optional<std::string> sql)
    : std::runtime_error(describe(extendedResultCode, message, sql)), extendedResultCode_(extendedResultCode),
      message_(std::move(message)), sql_(std::move(sql)) {}

bool DatabaseError::isBusy() const {
    return resultCode() == SQLITE_BUSY;
}

bool DatabaseError::isConstraintViolation() const {
    return resultCode() == SQLITE_CONSTRAINT;
}

bool DatabaseError::isDamage() const {
    return resultCode() == SQLITE_CORRUPT || resultCode() == SQLITE_NOTADB;
}

} // namespace platform
