#pragma once

#include "platform/database/DatabaseConfiguration.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"
#include "platform/database/Statement.h"
#include "platform/database/TransactionObserver.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;

namespace platform {

enum class TransactionKind { deferred, immediate, exclusive };

// One row of "PRAGMA table_info".
struct ColumnInfo {
    std::string name;
    std::string type;
    bool notNull = false;
    // The default's SQL text as declared (e.g. "0", "'pending'", "CURRENT_TIMESTAMP").
    std::optional<std::string> defaultValue;
    // Position in the primary key, from 1; 0 when the column is not part of it.
    int primaryKeyIndex = 0;

    friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
};

// One row of "PRAGMA foreign_key_check".
struct ForeignKeyViolation {
    std::string table;
    std::optional<std::int64_t> rowID;
    std::string parentTable;
    std::int64_t foreignKeyIndex = 0;

    // e.g. "[track_artists, rowid 3, artists, fk 0]"
    std::string description() const;
};

// An application-defined SQL function.
struct DatabaseFunction {
    std::string name;
    // -1 accepts any number of arguments.
    int argumentCount = 1;
    // Deterministic functions may be used in indexes and are evaluated once per statement where
    // SQLite can.
    bool deterministic = true;
    // An exception becomes the SQL statement's error.
    std::function<DatabaseValue(std::span<const DatabaseValue> arguments)> body;
};

// Compares two texts as a collation: negative, zero or positive.
using DatabaseCollation = std::function<int(std::string_view left, std::string_view right)>;

// The collation that every connection gets from the layer: the user's locale, letter case ignored,
// diacritics significant. Use it as `ORDER BY title COLLATE localizedCaseInsensitiveCompare`.
inline constexpr std::string_view localizedCaseInsensitiveCollation = "localizedCaseInsensitiveCompare";

// One SQLite connection. Not thread-safe: reach it through a DatabaseQueue, which serialises
// every access. Every method throws DatabaseError on failure.
class Database {
public:
    // Opens (and, unless read-only, creates) the file at `path`; ":memory:" opens a private
    // in-memory database. Then switches on extended result codes, applies the configuration,
    // registers the localized collation and runs configuration.prepareDatabase.
    Database(const std::string& path, DatabaseConfiguration configuration);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const { return path_; }
    const DatabaseConfiguration& configuration() const { return configuration_; }

    // Exactly one statement (a trailing semicolon and white space are allowed).
    Statement makeStatement(std::string_view sql);

    // One or more statements separated by semicolons; the arguments are consumed by the
    // statements' parameters in order, and all of them must be used.
    void execute(std::string_view sql, const StatementArguments& arguments = {});
    template <typename... Args>
    void execute(std::string_view sql, const Args&... args) {
        execute(sql, makeStatementArguments(args...));
    }

    std::vector<Row> fetchAll(std::string_view sql, const StatementArguments& arguments = {});
    template <typename... Args>
    std::vector<Row> fetchAll(std::string_view sql, const Args&... args) {
        return fetchAll(sql, makeStatementArguments(args...));
    }

    std::optional<Row> fetchOne(std::string_view sql, const StatementArguments& arguments = {});
    // Runs the query, calling `body` with each row in place (see ColumnReader).
    void forEachRow(std::string_view sql, const StatementArguments& arguments,
                    const std::function<void(const ColumnReader&)>& body);
    // The same, until `body` returns false (see Statement::forEachRowWhile).
    void forEachRowWhile(std::string_view sql, const StatementArguments& arguments,
                         const std::function<bool(const ColumnReader&)>& body);
    template <typename... Args>
    std::optional<Row> fetchOne(std::string_view sql, const Args&... args) {
        return fetchOne(sql, makeStatementArguments(args...));
    }

    // The first column of the first row. With no row: nullopt when T is an optional, else a
    // DatabaseError. E.g. fetchScalar<std::int64_t>("SELECT COUNT(*) FROM listens").
    template <typename T>
    T fetchScalar(std::string_view sql, const StatementArguments& arguments = {}) {
        auto row = fetchOne(sql, arguments);
        if (!row) {
            if constexpr (detail::isOptional<T>) {
                return std::nullopt;
            } else {
                throwNoRow(sql);
            }
        }
        return row->template get<T>(0);
    }
    // At least one argument, so that a call without any is not ambiguous with the one above.
    template <typename T, typename First, typename... Rest>
    T fetchScalar(std::string_view sql, const First& first, const Rest&... rest) {
        return fetchScalar<T>(sql, makeStatementArguments(first, rest...));
    }

    // The first column of every row.
    template <typename T>
    std::vector<T> fetchColumn(std::string_view sql, const StatementArguments& arguments = {}) {
        std::vector<T> values;
        for (const auto& row : fetchAll(sql, arguments))
            values.push_back(row.template get<T>(0));
        return values;
    }
    template <typename T, typename First, typename... Rest>
    std::vector<T> fetchColumn(std::string_view sql, const First& first, const Rest&... rest) {
        return fetchColumn<T>(sql, makeStatementArguments(first, rest...));
    }

    std::int64_t lastInsertRowID() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    int changesCount() const;

    bool isInsideTransaction() const;
    void beginTransaction(TransactionKind kind = TransactionKind::deferred);
    void commit();
    void rollback();

    // Commits when `body` returns, rolls back and rethrows when it throws; returns its result.
    template <typename F>
    std::invoke_result_t<F&, Database&> inTransaction(TransactionKind kind, F&& body) {
        beginTransaction(kind);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, Database&>>) {
                body(*this);
                commit();
            } else {
                auto result = body(*this);
                commit();
                return result;
            }
        } catch (...) {
            rollbackAfterFailure();
            throw;
        }
    }

    // Runs `body` with writes refused ("PRAGMA query_only"), inside a deferred transaction when
    // none is open so that all its statements see one state of the database.
    template <typename F>
    std::invoke_result_t<F&, Database&> readOnly(F&& body) {
        ReadOnlyScope scope(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Database&>>) {
            body(*this);
            scope.finish();
        } else {
            auto result = body(*this);
            scope.finish();
            return result;
        }
    }

    bool tableExists(std::string_view table);
    // The columns in table order; throws DatabaseError when the table does not exist.
    std::vector<ColumnInfo> columns(std::string_view table);
    std::vector<ForeignKeyViolation> foreignKeyViolations();
    // Throws DatabaseError (SQLITE_CONSTRAINT_FOREIGNKEY) listing every violation, if any.
    void checkForeignKeys();

    // Registering a name again replaces the earlier function or collation.
    void addFunction(DatabaseFunction function);
    void addCollation(std::string name, DatabaseCollation compare);

    // Runs `body` and returns the lower-cased names of the tables that the statements prepared
    // meanwhile read.
    std::set<std::string> trackReadTables(const std::function<void()>& body);

private:
    friend class DatabaseQueue;
    friend class Statement;

    struct ConnectionCloser {
        void operator()(sqlite3* connection) const;
    };

    class ReadOnlyScope {
    public:
        explicit ReadOnlyScope(Database& database);
        ~ReadOnlyScope();
        ReadOnlyScope(const ReadOnlyScope&) = delete;
        ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;
        void finish();

    private:
        void leave() noexcept;

        Database& database_;
        bool ownsTransaction_;
        bool finished_ = false;
    };

    // The error of the connection's last failed call, which returned `resultCode`.
    DatabaseError lastError(int resultCode, std::string_view sql) const;
    [[noreturn]] static void throwNoRow(std::string_view sql);
    void check(int resultCode, std::string_view sql) const;
    void rollbackAfterFailure() noexcept;
    // Prepares the first statement of `sql`; `tail` receives the rest. nullptr for blank SQL.
    std::optional<Statement> prepareFirst(std::string_view sql, std::string_view& tail);
    void installHooks();
    // Called before a statement first steps, so that a commit it causes sees its schema change.
    void willRunStatement(bool changesSchema);
    // The changes of transactions committed since the last call, oldest first (DatabaseQueue).
    std::vector<DatabaseChanges> takeCommittedChanges();

    static int authorize(void* context, int action, const char* first, const char* second,
                         const char* database, const char* trigger);

    std::string path_;
    DatabaseConfiguration configuration_;
    std::unique_ptr<sqlite3, ConnectionCloser> connection_;
    // SQLite keeps raw pointers to these; a list never moves its elements.
    std::list<std::function<DatabaseValue(std::span<const DatabaseValue>)>> functionBodies_;
    std::list<DatabaseCollation> collations_;
    DatabaseChanges transactionChanges_;
    std::vector<DatabaseChanges> committedChanges_;
    // What the authorizer learnt while our own prepare call ran.
    bool preparing_ = false;
    bool preparingSchemaChange_ = false;
    bool preparingDrop_ = false;
    int readOnlyDepth_ = 0;
    std::set<std::string>* readTables_ = nullptr;
};

} // namespace platform
