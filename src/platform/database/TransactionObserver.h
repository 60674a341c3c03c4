#pragma once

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
    std::set<std::string> tables;
    bool allTables = false;

    // `region` holds lower-cased table names.
    bool touches(const std::set<std::string>& region) const;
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
