/*
 * Runs prepared SQLite statements and turns their results into C++ values. Arguments go in through
 * setArguments; each run method then resets the statement, tells the database that it is about to
 * run, and calls step until no row is left or the caller has enough. Rows leave either as copies,
 * built by currentRow from columnValue, or in place through a ColumnReader over the same statement
 * handle. That handle holds the one cursor the methods share, so starting a run ends one that is
 * still in progress.
 */
#include "platform/database/Statement.h"

#include "platform/database/Database.h"

#include <sqlite3.h>

#include <type_traits>

namespace platform {

namespace {

DatabaseValue columnValue(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return DatabaseValue(static_cast<std::int64_t>(sqlite3_column_int64(statement, index)));
    case SQLITE_FLOAT:
        return DatabaseValue(sqlite3_column_double(statement, index));
    case SQLITE_TEXT: {
        // The text is fetched before its byte count: sqlite3_column_text may convert the value to
        // UTF-8, and the count has to describe the converted form. Passing the length keeps texts
        // with embedded zero bytes whole.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return DatabaseValue(
            std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index))));
    }
    case SQLITE_BLOB: {
        // SQLite gives a null pointer for a zero-length blob; adding a count of 0 to it still
        // forms a valid empty range.
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, index));
        return DatabaseValue(Blob(bytes, bytes + sqlite3_column_bytes(statement, index)));
    }
    default:
        return DatabaseValue::null();
    }
}

// Picks the bind call from the type held by the variant and returns SQLite's result code for the
// caller to check. `index` counts from 1. SQLITE_TRANSIENT makes SQLite copy texts and blobs, so
// `value` may be destroyed before the statement runs.
int bindValue(sqlite3_stmt* statement, int index, const DatabaseValue& value) {
    return std::visit(
        [&](const auto& stored) {
            using Stored = std::decay_t<decltype(stored)>;
            if constexpr (std::is_same_v<Stored, std::monostate>) {
                return sqlite3_bind_null(statement, index);
            } else if constexpr (std::is_same_v<Stored, std::int64_t>) {
                return sqlite3_bind_int64(statement, index, stored);
            } else if constexpr (std::is_same_v<Stored, double>) {
                return sqlite3_bind_double(statement, index, stored);
            } else if constexpr (std::is_same_v<Stored, std::string>) {
                return sqlite3_bind_text64(statement, index, stored.data(), stored.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            } else if (stored.empty()) {
                // A null data pointer would bind NULL instead of an empty blob.
                return sqlite3_bind_zeroblob(statement, index, 0);
            } else {
                return sqlite3_bind_blob64(statement, index, stored.data(), stored.size(), SQLITE_TRANSIENT);
            }
        },
        value.storage());
}

} // namespace

void Statement::Deleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

Statement::Statement(Database& database, sqlite3_stmt* statement, std::string sql, bool changesSchema)
    : database_(&database), statement_(statement), sql_(std::move(sql)), changesSchema_(changesSchema) {
    // columnNames() reads statement_, which the initializer list has already set. The layout is
    // built once here and shared by the rows that currentRow makes, so the names are not copied
    // for each row.
    RowLayout layout{columnNames(), sql_};
    layout_ = std::make_shared<const RowLayout>(std::move(layout));
}

Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
Statement::~Statement() = default;

std::vector<std::string> Statement::columnNames() const {
    std::vector<std::string> names;
    const int count = sqlite3_column_count(statement_.get());
    names.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        names.emplace_back(sqlite3_column_name(statement_.get(), index));
    return names;
}

std::size_t Statement::parameterCount() const {
    return static_cast<std::size_t>(sqlite3_bind_parameter_count(statement_.get()));
}

bool Statement::isReadOnly() const {
    return sqlite3_stmt_readonly(statement_.get()) != 0;
}

void Statement::setArguments(const StatementArguments& arguments) {
    if (arguments.size() != parameterCount()) {
        throw DatabaseError(SQLITE_MISUSE,
                            "wrong number of statement arguments: " + std::to_string(arguments.size()) +
                                " given, " + std::to_string(parameterCount()) + " expected",
                            sql_);
    }
    // SQLite refuses to bind to a statement that is in the middle of a run, so the reset comes
    // first. A reset keeps old bindings, hence the separate clear: if a bind below fails, no value
    // of an earlier run is left behind.
    reset();
    sqlite3_clear_bindings(statement_.get());
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        // SQLite numbers parameters from 1, so arguments[0] goes to parameter 1.
        database_->check(bindValue(statement_.get(), static_cast<int>(index + 1), arguments[index]), sql_);
    }
}

void Statement::execute() {
    reset();
    database_->willRunStatement(changesSchema_);
    // The work happens in the condition; the empty body drops rows that a SELECT or a RETURNING
    // clause yields.
    while (step()) {
    }
}

std::vector<Row> Statement::fetchAll() {
    reset();
    database_->willRunStatement(changesSchema_);
    std::vector<Row> rows;
    // Stepping on to SQLITE_DONE ends the run by itself, so no closing reset is needed here,
    // unlike in fetchOne, which stops early.
    while (step())
        rows.push_back(currentRow());
    return rows;
}

std::optional<Row> Statement::fetchOne() {
    reset();
    database_->willRunStatement(changesSchema_);
    std::optional<Row> row;
    // currentRow copies the values out, so the row stays usable after the reset.
    if (step()) row = currentRow();
    // Releases the statement's read lock at once instead of at the next run.
    reset();
    return row;
}

void Statement::forEachRow(const std::function<void(const ColumnReader&)>& body) {
    forEachRowWhile([&](const ColumnReader& reader) {
        body(reader);
        return true;
    });
}

void Statement::forEachRowWhile(const std::function<bool(const ColumnReader&)>& body) {
    reset();
    database_->willRunStatement(changesSchema_);
    const ColumnReader reader(statement_.get());
    try {
        // The order matters: `body` sees a row only after step() reports one, and when it returns
        // false the condition ends the loop before another step.
        while (step() && body(reader)) {
        }
    } catch (...) {
        // An exception from `body` would otherwise leave the statement on a row, still holding its
        // read lock. When step() threw, it has already reset, and doing so again is harmless.
        reset();
        throw;
    }
    reset();
}

bool ColumnReader::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t ColumnReader::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double ColumnReader::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string_view ColumnReader::text(int column) const {
    // As in columnValue, the pointer is fetched before the byte count, because the fetch may
    // convert the value.
    const auto* characters = sqlite3_column_text(statement_, column);
    if (characters == nullptr) return {};
    return {reinterpret_cast<const char*>(characters),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::span<const std::uint8_t> ColumnReader::blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    if (bytes == nullptr) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

bool Statement::step() {
    const int result = sqlite3_step(statement_.get());
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // The error is captured before the reset, since further SQLite calls may replace the
    // connection's error message.
    auto error = database_->lastError(result, sql_);
    reset();
    throw error;
}

// Copies the current row into a Row. Valid only after step() has returned true and before the next
// step or reset.
Row Statement::currentRow() const {
    const auto count = static_cast<int>(layout_->columnNames.size());
    std::vector<DatabaseValue> values;
    values.reserve(layout_->columnNames.size());
    for (int index = 0; index < count; ++index)
        values.push_back(columnValue(statement_.get(), index));
    return Row(layout_, std::move(values));
}

void Statement::reset() {
    // The result code is ignored: sqlite3_reset repeats the failure of the last step, which step()
    // has already turned into an exception.
    sqlite3_reset(statement_.get());
}

} // namespace platform
