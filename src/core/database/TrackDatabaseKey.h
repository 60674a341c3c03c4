#pragma once

#include "core/database/TrackDatabase.h"

#include <memory>

namespace orvell {

// The history database of the process. Live: none until the application opens it at start-up
// (reading it before throws std::logic_error). Test: a fresh in-memory database, migrated, for
// every test.
struct TrackDatabaseKey {
    using Value = std::shared_ptr<TrackDatabase>;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
