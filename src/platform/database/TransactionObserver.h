#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

class Database;

// The tables that one committed transaction changed, names lower-cased. SQLite's update hook
// reports row changes of ordinary (rowid) tables; it says nothing about schema statements (CREATE,
// DROP, ALTER), so a transaction that ran one counts as having changed every table. Changes to
// WITHOUT ROWID tables are not seen.
struct DatabaseChanges {
    // Beyond this many inserted rows of one table the rows are not listed.
    static constexpr std::size_t insertedRowsListed = 256;

    std::set<std::string> tables;
    bool allTables = false;
    // For a changed table whose only changes were inserts, at most insertedRowsListed of them:
    // their rowids in the order of insertion. Any other changed table is not a key. Rows that an
    // INSERT OR REPLACE deletes reach no hook: a reader that follows inserts checks the row count.
    std::map<std::string, std::vector<std::int64_t>> insertedRows;

    // `region` holds lower-cased table names.
    bool touches(const std::set<std::string>& region) const;
    // Records one row change as SQLite's update hook reports it (`operation` is SQLITE_INSERT,
    // SQLITE_UPDATE or SQLITE_DELETE).
    void record(int operation, const std::string& table, std::int64_t rowid);
};

namespace detail {

std::set<std::string> lowercasedTableNames(const std::vector<std::string>& tables);

// Told about every committed transaction of a DatabaseQueue, on the committing thread, right
// after the commit and while the queue is still held (so it may read through `database`, but
// must not call the queue).
class TransactionObserver {
public:
    virtual ~TransactionObserver() = default;
    virtual void databaseDidCommit(Database& database, const DatabaseChanges& changes) = 0;
};

} // namespace detail
} // namespace platform
