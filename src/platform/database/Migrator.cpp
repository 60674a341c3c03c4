/*
 * Runs the registered migrations that a database has not yet recorded. Both public migrate
 * overloads reduce their request to a count of leading entries and pass it to the private
 * overload, which works out what is pending and commits each step separately. identifiers_ and
 * migrations_ are parallel vectors, so one index must address the same migration in both.
 */
#include "platform/database/Migrator.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace platform {

void Migrator::registerMigration(std::string identifier, Migration migration) {
    // A duplicate would run twice in one pass, because the applied set is read once up front, and
    // its second INSERT would break the primary key.
    if (std::ranges::find(identifiers_, identifier) != identifiers_.end()) {
        throw std::logic_error("migration \"" + identifier + "\" is already registered");
    }
    identifiers_.push_back(std::move(identifier));
    migrations_.push_back(std::move(migration));
}

void Migrator::migrate(DatabaseQueue& queue) const {
    // The private overload opens one transaction per migration, so the queue must not wrap the
    // whole run in one.
    queue.writeWithoutTransaction([&](Database& database) { migrate(database, identifiers_.size()); });
}

void Migrator::migrate(DatabaseQueue& queue, std::string_view target) const {
    const auto found = std::ranges::find(identifiers_, target);
    if (found == identifiers_.end()) {
        throw std::invalid_argument("no migration registered as \"" + std::string(target) + "\"");
    }
    // Turns the target's position into a count that includes it: with v1, v2, v3 and target "v2",
    // 1 + 1 = 2.
    const auto count = static_cast<std::size_t>(found - identifiers_.begin()) + 1;
    queue.writeWithoutTransaction([&](Database& database) { migrate(database, count); });
}

void Migrator::migrate(Database& database, std::size_t count) const {
    database.execute("CREATE TABLE IF NOT EXISTS " + std::string(tableName) +
                     " (identifier TEXT NOT NULL PRIMARY KEY)");
    const auto recorded = appliedIdentifiers(database);
    const std::set<std::string> applied(recorded.begin(), recorded.end());
    const bool foreignKeysEnabled = database.fetchScalar<bool>("PRAGMA foreign_keys");

    for (std::size_t index = 0; index < count; ++index) {
        // Checked per identifier, not by a high-water mark: if v1 and v3 are recorded, v2 still
        // runs.
        if (applied.contains(identifiers_[index])) continue;
        // Only takes effect outside a transaction; lets a migration rebuild referenced tables,
        // with the whole database checked before the commit instead.
        if (foreignKeysEnabled) database.execute("PRAGMA foreign_keys = OFF");
        try {
            database.inTransaction(TransactionKind::immediate, [&](Database& db) {
                migrations_[index](db);
                db.execute("INSERT INTO " + std::string(tableName) + " (identifier) VALUES (?)",
                           identifiers_[index]);
                db.checkForeignKeys();
            });
        } catch (...) {
            // The setting belongs to the connection, which the queue goes on using after the
            // failure.
            if (foreignKeysEnabled) {
                try {
                    database.execute("PRAGMA foreign_keys = ON");
                } catch (...) {
                    // The migration's own error is the one to report.
                }
            }
            throw;
        }
        if (foreignKeysEnabled) database.execute("PRAGMA foreign_keys = ON");
    }
}

std::vector<std::string> Migrator::appliedIdentifiers(Database& database) const {
    // Before the first migrate the table does not exist, and selecting from it would fail.
    if (!database.tableExists(tableName)) return {};
    const auto recordedList =
        database.fetchColumn<std::string>("SELECT identifier FROM " + std::string(tableName));
    const std::set<std::string> recorded(recordedList.begin(), recordedList.end());
    std::vector<std::string> applied;
    std::ranges::copy_if(identifiers_, std::back_inserter(applied),
                         [&](const auto& identifier) { return recorded.contains(identifier); });
    return applied;
}

std::vector<std::string> Migrator::appliedIdentifiers(DatabaseQueue& queue) const {
    return queue.read([&](Database& database) { return appliedIdentifiers(database); });
}

bool Migrator::hasCompletedMigrations(DatabaseQueue& queue) const {
    // Comparing sizes is enough because the applied list is a subset of identifiers_ without
    // duplicates. With nothing registered, 0 == 0 gives true.
    return appliedIdentifiers(queue).size() == identifiers_.size();
}

} // namespace platform
