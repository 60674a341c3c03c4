#pragma once

#include "platform/database/Migrator.h"

namespace orvell {

// The migrator of the history database: its 27 migrations in order, each logging its line
// through MigrationLogger before its steps.
platform::Migrator makeTrackDatabaseMigrator();

} // namespace orvell
