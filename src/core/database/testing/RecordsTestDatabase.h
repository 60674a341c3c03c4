#pragma once

#include "core/database/Record.h"
#include "core/database/TrackDatabase.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"
#include "platform/testing/TemporaryDirectory.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace orvell::testing {

// A history database file in a temporary folder, opened and migrated as the application does.
class RecordsTestDatabase {
public:
    RecordsTestDatabase();

    platform::DatabaseQueue& queue() { return database_->dbQueue(); }
    // The file, for a second connection as another process would open it.
    std::filesystem::path path() const { return directory_.path() / TrackDatabase::fileName; }

    template <DatabaseRecord R>
    void insert(const R& record) {
        queue().write([&](platform::Database& database) { insertRecord(database, record); });
    }

    template <DatabaseRecord R>
    std::vector<R> fetchAll() {
        return queue().read([](platform::Database& database) {
            return fetchRecords<R>(database, "SELECT * FROM " + std::string(R::databaseTableName));
        });
    }

private:
    platform::TemporaryDirectory directory_{"records-test"};
    std::unique_ptr<TrackDatabase> database_;
};

// An identifier whose last byte is `number`, so tests can tell them apart at a glance.
platform::UUID uuid(std::uint8_t number);

// A time with whole milliseconds, the precision the database keeps.
inline platform::Date date(std::int64_t millisecondsSinceEpoch) {
    return platform::Date(std::chrono::milliseconds(millisecondsSinceEpoch));
}

} // namespace orvell::testing
