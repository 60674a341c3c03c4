/*
 * Defines both default values: one throws instead of returning, the other wraps a new in-memory
 * queue, with the usual connection configuration, in a shared TrackDatabase.
 */
#include "core/database/TrackDatabaseKey.h"

#include <stdexcept>

namespace orvell {

TrackDatabaseKey::Value TrackDatabaseKey::liveValue() {
    throw std::logic_error(
        "TrackDatabaseKey has no live value: the application opens the database at start-up");
}

TrackDatabaseKey::Value TrackDatabaseKey::testValue() {
    return std::make_shared<TrackDatabase>(
        platform::DatabaseQueue::inMemory(TrackDatabase::connectionConfiguration()));
}

} // namespace orvell
