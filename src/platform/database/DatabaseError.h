#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// An error of the database layer: SQLite's own errors carry its result codes, message and the
// statement; errors of the layer itself (a value that does not decode, a misuse) carry the
// closest SQLite code (SQLITE_MISMATCH, SQLITE_MISUSE, SQLITE_ERROR).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int extendedResultCode, std::string message, std::optional<std::string> sql = std::nullopt);

    // The primary result code (extended code & 0xff), e.g. SQLITE_BUSY, SQLITE_CONSTRAINT.
    int resultCode() const { return extendedResultCode_ & 0xff; }
    // The extended result code, e.g. SQLITE_CONSTRAINT_FOREIGNKEY.
    int extendedResultCode() const { return extendedResultCode_; }
    const std::string& message() const { return message_; }
    const std::optional<std::string>& sql() const { return sql_; }

    // Another connection holds a lock that this statement needed (SQLITE_BUSY).
    bool isBusy() const;
    // Any constraint failure (unique, not null, foreign key, check).
    bool isConstraintViolation() const;
    // The file is damaged or is no database (SQLITE_CORRUPT, SQLITE_NOTADB).
    bool isDamage() const;

private:
    int extendedResultCode_;
    std::string message_;
    std::optional<std::string> sql_;
};

} // namespace platform
