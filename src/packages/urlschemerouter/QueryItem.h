#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace urlschemerouter {

// One "name=value" pair of a URL query, decoded. A name without "=" has no value, which differs
// from an empty one ("name=").
struct QueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

using QueryItems = std::vector<QueryItem>;

// The items of a percent-encoded query in their order; "+" stays "+" and empty pieces ("a&&b")
// are skipped. Expects a query that plintha::URLComponents::parse accepted.
QueryItems parseQueryItems(std::string_view query);

// The items as a query, names and values percent-encoded (all but letters, digits and "-._~").
std::string encodeQueryItems(const QueryItems& items);

} // namespace urlschemerouter
