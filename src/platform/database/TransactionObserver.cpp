#include "platform/database/TransactionObserver.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool DatabaseChanges::touches(const std::set<std::string>& region) const {
    if (allTables) return !region.empty();
    return std::ranges::any_of(region, [&](const auto& table) { return tables.contains(table); });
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
