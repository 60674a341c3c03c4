#pragma once

#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace platform {

class Database;

// The current row of a running statement, read in place: texts and blobs point into SQLite's
// memory and stay valid only until the next column is read or the statement steps on. For reads
// of many rows where building a Row of copies for each would cost more than the read.
class ColumnReader {
public:
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    // Empty for NULL.
    std::string_view text(int column) const;
    // Empty for NULL.
    std::span<const std::uint8_t> blob(int column) const;

private:
    friend class Statement;
    explicit ColumnReader(sqlite3_stmt* statement) : statement_(statement) {}

    sqlite3_stmt* statement_;
};

// One prepared SQL statement of a Database. Values only ever reach SQL through bound "?"
// parameters. Every run resets the statement first, so it can run again with new arguments.
// A statement must not outlive its database.
class Statement {
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    const std::string& sql() const { return sql_; }
    std::vector<std::string> columnNames() const;
    std::size_t parameterCount() const;
    // True when the statement does not write to the database file.
    bool isReadOnly() const;

    // Throws DatabaseError unless exactly parameterCount() arguments are given.
    void setArguments(const StatementArguments& arguments);
    template <typename... Args>
    void bind(const Args&... args) {
        setArguments(makeStatementArguments(args...));
    }

    // Runs to completion, discarding any rows.
    void execute();
    std::vector<Row> fetchAll();
    std::optional<Row> fetchOne();
    // Runs to completion, calling `body` with each row in place.
    void forEachRow(const std::function<void(const ColumnReader&)>& body);
    // Calls `body` with each row in place until it returns false, and stops there: the rows after
    // it are not computed.
    void forEachRowWhile(const std::function<bool(const ColumnReader&)>& body);

private:
    friend class Database;
    struct Deleter {
        void operator()(sqlite3_stmt* statement) const;
    };

    Statement(Database& database, sqlite3_stmt* statement, std::string sql, bool changesSchema);
    // Steps once; true when a row is ready.
    bool step();
    Row currentRow() const;
    void reset();

    Database* database_;
    std::unique_ptr<sqlite3_stmt, Deleter> statement_;
    std::string sql_;
    std::shared_ptr<const RowLayout> layout_;
    bool changesSchema_;
};

} // namespace platform
