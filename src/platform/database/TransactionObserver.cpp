/*
 * Collects what a transaction changed, row change by row change through record, so that touches
 * can decide whether an observer's tables are affected.
 */
#include "platform/database/TransactionObserver.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace platform {

bool DatabaseChanges::touches(const std::set<std::string>& region) const {
    if (allTables) return !region.empty();
    return std::ranges::any_of(region, [&](const auto& table) { return tables.contains(table); });
}

void DatabaseChanges::record(int operation, const std::string& table, std::int64_t rowid) {
    const bool firstChange = tables.insert(table).second;
    const auto inserted = insertedRows.find(table);
    if (operation == SQLITE_INSERT && (firstChange || inserted != insertedRows.end())) {
        // The first 256 inserts are listed. The 257th falls through to the erase below, and as the
        // table is by then in `tables` without a key, later inserts cannot start a partial list.
        // An update or delete has the same effect.
        auto& rows = firstChange ? insertedRows[table] : inserted->second;
        if (rows.size() < insertedRowsListed) {
            rows.push_back(rowid);
            return;
        }
    }
    if (inserted != insertedRows.end()) insertedRows.erase(inserted);
}

std::set<std::string> detail::lowercasedTableNames(const std::vector<std::string>& tables) {
    std::set<std::string> names;
    for (auto name : tables) {
        std::ranges::transform(name, name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.insert(std::move(name));
    }
    return names;
}

} // namespace platform
