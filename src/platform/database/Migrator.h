#pragma once

#include "platform/database/Database.h"
#include "platform/database/DatabaseQueue.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Ordered schema migrations. Each applied identifier is recorded in the table
// "grdb_migrations" (identifier TEXT NOT NULL PRIMARY KEY); recorded migrations never run again,
// and recorded identifiers that are not registered are ignored.
//
// Each pending migration runs with foreign-key enforcement switched off (so that it may rebuild
// tables), in its own immediate transaction that also records it; before the commit
// "PRAGMA foreign_key_check" must find no violation. Any failure rolls that migration back
// completely and is rethrown; the migrations committed before it stay.
class Migrator {
public:
    static constexpr std::string_view tableName = "grdb_migrations";

    using Migration = std::function<void(Database&)>;

    // Throws std::logic_error when the identifier is already registered.
    void registerMigration(std::string identifier, Migration migration);

    const std::vector<std::string>& registeredIdentifiers() const { return identifiers_; }

    // Runs every pending migration, in registration order.
    void migrate(DatabaseQueue& queue) const;
    // Runs the pending migrations up to and including `target`; throws std::invalid_argument
    // when `target` is not registered.
    void migrate(DatabaseQueue& queue, std::string_view target) const;

    // The registered identifiers that the database has recorded, in registration order.
    std::vector<std::string> appliedIdentifiers(DatabaseQueue& queue) const;
    bool hasCompletedMigrations(DatabaseQueue& queue) const;

private:
    void migrate(Database& database, std::size_t count) const;
    std::vector<std::string> appliedIdentifiers(Database& database) const;

    std::vector<std::string> identifiers_;
    std::vector<Migration> migrations_;
};

} // namespace platform
