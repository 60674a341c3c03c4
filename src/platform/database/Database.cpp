/*
 * Wraps one SQLite connection: it opens and configures it, compiles SQL into Statement objects,
 * and records which tables were read or changed. SQL text goes through prepareFirst(), which takes
 * one statement off it at a time. While SQLite compiles, authorize() fills the members that hold
 * read tables and schema changes. While statements run, the update hook collects row changes for
 * the open transaction; the commit hook moves them to the committed list, which
 * takeCommittedChanges() empties, and the rollback hook drops them. The hooks must be installed
 * before the first statement runs.
 */
#include "platform/database/Database.h"

#include <sqlite3.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// Folds table names so that "Items" and "items" share one entry in the read and change sets, as
// SQLite treats them as one table. The unsigned char matters: std::tolower is undefined for
// negative values other than EOF.
std::string lowercased(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isBlank(std::string_view sql) {
    return std::ranges::all_of(sql, [](unsigned char c) { return std::isspace(c) != 0; });
}

DatabaseValue functionArgument(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return DatabaseValue(static_cast<std::int64_t>(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return DatabaseValue(sqlite3_value_double(value));
    case SQLITE_TEXT: {
        // The text is fetched before the byte count, because the fetch may convert the value to
        // UTF-8 and so change its length.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return DatabaseValue(std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(value))));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
        return DatabaseValue(Blob(bytes, bytes + sqlite3_value_bytes(value)));
    }
    default:
        return DatabaseValue::null();
    }
}

void setFunctionResult(sqlite3_context* context, const DatabaseValue& value) {
    std::visit(
        [&](const auto& stored) {
            using Stored = std::decay_t<decltype(stored)>;
            if constexpr (std::is_same_v<Stored, std::monostate>) {
                sqlite3_result_null(context);
            } else if constexpr (std::is_same_v<Stored, std::int64_t>) {
                sqlite3_result_int64(context, stored);
            } else if constexpr (std::is_same_v<Stored, double>) {
                sqlite3_result_double(context, stored);
            } else if constexpr (std::is_same_v<Stored, std::string>) {
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the value is a temporary
                // of callFunction() and is gone before SQLite uses the result.
                sqlite3_result_text64(context, stored.data(), stored.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else {
                sqlite3_result_blob64(context, stored.data(), stored.size(), SQLITE_TRANSIENT);
            }
        },
        value.storage());
}

void callFunction(sqlite3_context* context, int count, sqlite3_value** values) {
    const auto& body = *static_cast<const std::function<DatabaseValue(std::span<const DatabaseValue>)>*>(
        sqlite3_user_data(context));
    std::vector<DatabaseValue> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        arguments.push_back(functionArgument(values[index]));
    // An exception from the body must not unwind through SQLite's C frames, so it becomes an SQL
    // error and the calling statement fails. The -1 lets SQLite measure the message up to its
    // terminator.
    try {
        setFunctionResult(context, body(arguments));
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "unknown error in SQL function", -1);
    }
}

int callCollation(void* context, int leftLength, const void* left, int rightLength, const void* right) {
    try {
        return (*static_cast<const DatabaseCollation*>(context))(
            std::string_view(static_cast<const char*>(left), static_cast<std::size_t>(leftLength)),
            std::string_view(static_cast<const char*>(right), static_cast<std::size_t>(rightLength)));
    } catch (...) {
        // A collation has no way to report an error, so a comparison that throws counts the two
        // texts as equal.
        return 0;
    }
}

DatabaseCollation makeLocalizedCaseInsensitiveCollation() {
    // The C/POSIX locale maps to ICU's en_US_POSIX, whose collation orders by code point and so
    // cannot ignore case; the root collation is the neutral choice there.
    auto locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) {
        throw DatabaseError(SQLITE_ERROR,
                            std::string("cannot create the localized collation: ") + u_errorName(status));
    }
    // Secondary strength: base letters and accents count, letter case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    return [collator](std::string_view left, std::string_view right) {
        UErrorCode compareStatus = U_ZERO_ERROR;
        const auto order = collator->compareUTF8(
            icu::StringPiece(left.data(), static_cast<std::int32_t>(left.size())),
            icu::StringPiece(right.data(), static_cast<std::int32_t>(right.size())), compareStatus);
        if (U_FAILURE(compareStatus)) return left.compare(right);
        // The enum's values are -1, 0 and 1; "a" against "A" gives 0, while "a" against "á" does
        // not.
        return static_cast<int>(order);
    };
}

} // namespace

std::string ForeignKeyViolation::description() const {
    return "[table:\"" + table + "\" rowid:" + (rowID ? std::to_string(*rowID) : std::string("NULL")) +
           " parent:\"" + parentTable + "\" fkid:" + std::to_string(foreignKeyIndex) + "]";
}

void Database::ConnectionCloser::operator()(sqlite3* connection) const {
    // Unlike sqlite3_close(), this also works while statements are still open: SQLite then frees
    // the connection once the last one is finalized.
    sqlite3_close_v2(connection);
}

Database::Database(const std::string& path, DatabaseConfiguration configuration)
    : path_(path), configuration_(std::move(configuration)) {
    // SQLITE_OPEN_NOMUTEX switches off SQLite's own locking for the connection, so callers must
    // keep it to one thread at a time.
    const int flags =
        (configuration_.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    sqlite3* connection = nullptr;
    const int result = sqlite3_open_v2(path_.c_str(), &connection, flags, nullptr);
    // SQLite usually hands out a connection even when opening fails, and that one must be closed
    // too, so ownership is taken before the result is checked. It is null when SQLite could not
    // allocate it; the message then comes from the result code alone.
    connection_.reset(connection);
    if (result != SQLITE_OK) {
        if (!connection_) throw DatabaseError(result, sqlite3_errstr(result));
        throw lastError(result, {});
    }
    sqlite3_extended_result_codes(connection, 1);
    if (configuration_.busyTimeout) {
        sqlite3_busy_timeout(connection, static_cast<int>(configuration_.busyTimeout->count()));
    }
    installHooks();
    // Fails early, with a clear error, on a file that is not a database.
    execute("SELECT * FROM sqlite_master LIMIT 1");
    if (configuration_.foreignKeysEnabled) execute("PRAGMA foreign_keys = ON");
    addCollation(std::string(localizedCaseInsensitiveCollation), makeLocalizedCaseInsensitiveCollation());
    if (configuration_.prepareDatabase) configuration_.prepareDatabase(*this);
}

Database::~Database() = default;

DatabaseError Database::lastError(int resultCode, std::string_view sql) const {
    // The low byte of an extended code is its primary code: 787 (SQLITE_CONSTRAINT_FOREIGNKEY) &
    // 0xff is 19 (SQLITE_CONSTRAINT), so a result of 19 is refined to 787.
    const int extended = sqlite3_extended_errcode(connection_.get());
    // The connection's code is the one of its last failed call; prefer it when it matches.
    const int code = (extended & 0xff) == (resultCode & 0xff) ? extended : resultCode;
    return DatabaseError(code, sqlite3_errmsg(connection_.get()),
                         sql.empty() ? std::nullopt : std::optional<std::string>(sql));
}

void Database::throwNoRow(std::string_view sql) {
    throw DatabaseError(SQLITE_ERROR, "the statement returned no row", std::string(sql));
}

void Database::check(int resultCode, std::string_view sql) const {
    if (resultCode != SQLITE_OK) throw lastError(resultCode, sql);
}

// Compiles the first real statement and sets tail to the text after it, or returns nothing when
// only blanks, comments and semicolons are left. For "; SELECT 1; SELECT 2" the lone semicolon is
// skipped, "SELECT 1;" is compiled and " SELECT 2" becomes the tail. The tail is a view into the
// caller's text, which must stay alive while it is used.
std::optional<Statement> Database::prepareFirst(std::string_view sql, std::string_view& tail) {
    std::string_view remaining = sql;
    while (!isBlank(remaining)) {
        sqlite3_stmt* handle = nullptr;
        const char* end = nullptr;
        // authorize() runs inside the compile call and reports through these members, so they are
        // reset before each statement.
        preparing_ = true;
        preparingSchemaChange_ = false;
        preparingDrop_ = false;
        const int result = sqlite3_prepare_v3(connection_.get(), remaining.data(),
                                              static_cast<int>(remaining.size()), 0, &handle, &end);
        preparing_ = false;
        const auto consumed = static_cast<std::size_t>(end - remaining.data());
        std::string statementSQL(remaining.substr(0, consumed));
        if (result != SQLITE_OK) {
            sqlite3_finalize(handle);
            throw lastError(result, statementSQL);
        }
        remaining.remove_prefix(consumed);
        if (handle != nullptr) {
            tail = remaining;
            const auto first = statementSQL.find_first_not_of(" \t\r\n");
            return Statement(*this, handle, statementSQL.substr(first == std::string::npos ? 0 : first),
                             preparingSchemaChange_);
        }
        // Only a comment or a lone semicolon.
        if (consumed == 0) break;
    }
    tail = {};
    return std::nullopt;
}

Statement Database::makeStatement(std::string_view sql) {
    std::string_view tail;
    auto statement = prepareFirst(sql, tail);
    if (!statement) throw DatabaseError(SQLITE_MISUSE, "no statement to prepare", std::string(sql));
    std::string_view rest;
    // Compiles the rest only to see whether there is another statement; trailing blanks, comments
    // and semicolons pass, and a syntax error there is thrown as well.
    if (prepareFirst(tail, rest)) {
        throw DatabaseError(SQLITE_MISUSE, "more than one statement where one was expected",
                            std::string(sql));
    }
    return std::move(*statement);
}

// Runs the statements in turn and gives each the next slice of the arguments: for "INSERT INTO t
// VALUES (?, ?); DELETE FROM u WHERE id = ?" and three arguments, the first takes 0 and 1, the
// second takes 2. Each is compiled only after the one before has run, so it can use a table that
// one created. Counts are checked along the way, so a mismatch can be thrown after earlier
// statements have taken effect.
void Database::execute(std::string_view sql, const StatementArguments& arguments) {
    std::size_t used = 0;
    std::string_view remaining = sql;
    while (true) {
        std::string_view tail;
        auto statement = prepareFirst(remaining, tail);
        if (!statement) break;
        const auto count = statement->parameterCount();
        if (used + count > arguments.size()) {
            throw DatabaseError(SQLITE_MISUSE, "too few statement arguments", std::string(sql));
        }
        const auto first = arguments.begin() + static_cast<std::ptrdiff_t>(used);
        statement->setArguments(StatementArguments(first, first + static_cast<std::ptrdiff_t>(count)));
        used += count;
        statement->execute();
        remaining = tail;
    }
    if (used != arguments.size())
        throw DatabaseError(SQLITE_MISUSE, "too many statement arguments", std::string(sql));
}

std::vector<Row> Database::fetchAll(std::string_view sql, const StatementArguments& arguments) {
    auto statement = makeStatement(sql);
    statement.setArguments(arguments);
    return statement.fetchAll();
}

void Database::forEachRow(std::string_view sql, const StatementArguments& arguments,
                          const std::function<void(const ColumnReader&)>& body) {
    auto statement = makeStatement(sql);
    statement.setArguments(arguments);
    statement.forEachRow(body);
}

void Database::forEachRowWhile(std::string_view sql, const StatementArguments& arguments,
                               const std::function<bool(const ColumnReader&)>& body) {
    auto statement = makeStatement(sql);
    statement.setArguments(arguments);
    statement.forEachRowWhile(body);
}

std::optional<Row> Database::fetchOne(std::string_view sql, const StatementArguments& arguments) {
    auto statement = makeStatement(sql);
    statement.setArguments(arguments);
    return statement.fetchOne();
}

std::int64_t Database::lastInsertRowID() const {
    return sqlite3_last_insert_rowid(connection_.get());
}

int Database::changesCount() const {
    return sqlite3_changes(connection_.get());
}

bool Database::isInsideTransaction() const {
    return sqlite3_get_autocommit(connection_.get()) == 0;
}

void Database::beginTransaction(TransactionKind kind) {
    switch (kind) {
    case TransactionKind::deferred:
        execute("BEGIN DEFERRED TRANSACTION");
        break;
    case TransactionKind::immediate:
        execute("BEGIN IMMEDIATE TRANSACTION");
        break;
    case TransactionKind::exclusive:
        execute("BEGIN EXCLUSIVE TRANSACTION");
        break;
    }
}

void Database::commit() {
    execute("COMMIT TRANSACTION");
}

void Database::rollback() {
    execute("ROLLBACK TRANSACTION");
}

void Database::rollbackAfterFailure() noexcept {
    // Some errors (e.g. SQLITE_FULL) have already rolled the transaction back.
    if (!isInsideTransaction()) return;
    try {
        rollback();
    } catch (...) {
        // The original error is the one worth reporting.
    }
}

// Scopes can nest: only the outermost one, which takes the depth from 0 to 1, switches query_only
// on. A scope opens a transaction only if none is running, so it never ends one that it did not
// start.
Database::ReadOnlyScope::ReadOnlyScope(Database& database)
    : database_(database), ownsTransaction_(!database.isInsideTransaction()) {
    if (database_.readOnlyDepth_++ == 0) database_.execute("PRAGMA query_only = 1");
    if (ownsTransaction_) {
        try {
            database_.beginTransaction(TransactionKind::deferred);
        } catch (...) {
            ownsTransaction_ = false;
            finished_ = true;
            // A constructor that throws gets no destructor call, so the depth and query_only are
            // restored here.
            leave();
            throw;
        }
    }
}

Database::ReadOnlyScope::~ReadOnlyScope() {
    if (!finished_ && ownsTransaction_) database_.rollbackAfterFailure();
    leave();
}

void Database::ReadOnlyScope::finish() {
    finished_ = true;
    if (ownsTransaction_) database_.commit();
}

void Database::ReadOnlyScope::leave() noexcept {
    if (--database_.readOnlyDepth_ != 0) return;
    try {
        database_.execute("PRAGMA query_only = 0");
    } catch (...) {
        // Cannot fail on an open connection; nothing better to do in a destructor.
    }
}

bool Database::tableExists(std::string_view table) {
    // Compares without case, as SQLite does for table names. Temporary tables are listed in
    // sqlite_temp_master and so are not found.
    return fetchOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", table)
        .has_value();
}

std::vector<ColumnInfo> Database::columns(std::string_view table) {
    std::vector<ColumnInfo> columns;
    for (const auto& row :
         fetchAll(R"(SELECT name, type, "notnull", dflt_value, pk FROM pragma_table_info(?))", table)) {
        columns.push_back({row.get<std::string>(0), row.get<std::string>(1), row.get<bool>(2),
                           row.get<std::optional<std::string>>(3), row.get<int>(4)});
    }
    // A table has at least one column, so no rows means that there is no such table.
    if (columns.empty()) throw DatabaseError(SQLITE_ERROR, "no such table: " + std::string(table));
    return columns;
}

std::vector<ForeignKeyViolation> Database::foreignKeyViolations() {
    std::vector<ForeignKeyViolation> violations;
    // Checks the rows already stored, whether or not foreign keys are enforced. The rowid is NULL
    // for a WITHOUT ROWID table, hence the optional.
    for (const auto& row : fetchAll("PRAGMA foreign_key_check")) {
        violations.push_back({row.get<std::string>(0), row.get<std::optional<std::int64_t>>(1),
                              row.get<std::string>(2), row.get<std::int64_t>(3)});
    }
    return violations;
}

void Database::checkForeignKeys() {
    const auto violations = foreignKeyViolations();
    if (violations.empty()) return;
    std::string message = "FOREIGN KEY constraint violations:";
    for (const auto& violation : violations)
        message += " " + violation.description();
    throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY, message);
}

void Database::addFunction(DatabaseFunction function) {
    // SQLite keeps the address of the stored body, so the element must stay where it is while the
    // function is registered.
    auto& body = functionBodies_.emplace_back(std::move(function.body));
    const int flags = SQLITE_UTF8 | (function.deterministic ? SQLITE_DETERMINISTIC : 0);
    check(sqlite3_create_function_v2(connection_.get(), function.name.c_str(), function.argumentCount, flags,
                                     &body, callFunction, nullptr, nullptr, nullptr),
          {});
}

void Database::addCollation(std::string name, DatabaseCollation compare) {
    auto& stored = collations_.emplace_back(std::move(compare));
    check(sqlite3_create_collation_v2(connection_.get(), name.c_str(), SQLITE_UTF8, &stored, callCollation,
                                      nullptr),
          {});
}

// Points the authorizer at a local set while the body runs. Reads are noted when SQL is compiled,
// so the body should prepare its statements itself. The previous pointer is put back on return and
// on a throw, since the local set ends with this call; nested calls each fill their own set.
std::set<std::string> Database::trackReadTables(const std::function<void()>& body) {
    std::set<std::string> tables;
    auto* const outer = std::exchange(readTables_, &tables);
    try {
        body();
    } catch (...) {
        readTables_ = outer;
        throw;
    }
    readTables_ = outer;
    return tables;
}

// The callbacks get this object as a raw pointer, so the Database must keep its address while the
// connection is open.
void Database::installHooks() {
    sqlite3_set_authorizer(connection_.get(), authorize, this);
    sqlite3_update_hook(
        connection_.get(),
        [](void* context, int operation, const char*, const char* table, sqlite3_int64 rowid) {
            static_cast<Database*>(context)->transactionChanges_.record(operation, lowercased(table), rowid);
        },
        this);
    sqlite3_commit_hook(
        connection_.get(),
        [](void* context) {
            auto& database = *static_cast<Database*>(context);
            // Moves the transaction's changes out and leaves an empty record for the next one. A
            // transaction without changes adds no entry. Returning 0 lets the commit go on; any
            // other value would turn it into a rollback.
            auto changes = std::exchange(database.transactionChanges_, {});
            if (changes.allTables || !changes.tables.empty())
                database.committedChanges_.push_back(std::move(changes));
            return 0;
        },
        this);
    // A rolled-back transaction must report nothing, so its collected changes are dropped.
    sqlite3_rollback_hook(
        connection_.get(), [](void* context) { static_cast<Database*>(context)->transactionChanges_ = {}; },
        this);
}

int Database::authorize(void* context, int action, const char* first, const char*, const char*, const char*) {
    auto& database = *static_cast<Database*>(context);
    switch (action) {
    case SQLITE_READ:
        if (database.readTables_ != nullptr && first != nullptr)
            database.readTables_->insert(lowercased(first));
        break;
    case SQLITE_DELETE:
        // Ignoring (not denying) a DELETE turns off the truncate optimisation, which would
        // delete all rows without telling the update hook. A DROP TABLE asks the same question
        // and would silently do nothing, and so would SQLite's own schema changes; statements
        // that SQLite recompiles on its own are not ours to judge and pass as they are.
        if (database.preparing_ && !database.preparingDrop_ && first != nullptr &&
            std::string_view(first).rfind("sqlite_", 0) != 0) {
            return SQLITE_IGNORE;
        }
        break;
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VTABLE:
        // Has to be noted before the DELETE check for the same table arrives, which must then pass
        // unchanged.
        database.preparingDrop_ = true;
        database.preparingSchemaChange_ = true;
        break;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE:
        database.preparingSchemaChange_ = true;
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

void Database::willRunStatement(bool changesSchema) {
    // The update hook reports single rows only, so a table that is created, altered or dropped
    // would go unseen; such a statement counts as touching all tables.
    if (changesSchema) transactionChanges_.allTables = true;
}

std::vector<DatabaseChanges> Database::takeCommittedChanges() {
    return std::exchange(committedChanges_, {});
}

} // namespace platform
