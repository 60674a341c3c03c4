#pragma once

#include "packages/urlschemerouter/QueryItem.h"
#include "platform/foundation/Date.h"

#include <optional>
#include <string>
#include <type_traits>

namespace urlschemerouter {

// Writes typed fields as query items, in the order they are written. Dates are seconds since
// 1 January 2001 00:00:00 UTC; a number without a decimal value (infinite, NaN) cannot be written
// and throws std::domain_error.
//
// A type is written as query items by an encode member:
//
//     void encode(QueryItemEncoder& encoder) const { encoder.encode("listenID", listenID); }
class QueryItemEncoder {
public:
    template <class T>
    void encode(std::string key, const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            items_.push_back({std::move(key), value ? "true" : "false"});
        } else if constexpr (std::is_integral_v<T>) {
            items_.push_back({std::move(key), std::to_string(value)});
        } else if constexpr (std::is_same_v<T, double>) {
            items_.push_back({std::move(key), text(value)});
        } else if constexpr (std::is_same_v<T, platform::Date>) {
            items_.push_back({std::move(key), text(value)});
        } else {
            items_.push_back({std::move(key), std::string(value)});
        }
    }

    // Writes nothing for an absent value.
    template <class T>
    void encodeIfPresent(std::string key, const std::optional<T>& value) {
        if (value) encode(std::move(key), *value);
    }

    const QueryItems& items() const { return items_; }

private:
    static std::string text(double value);
    static std::string text(platform::Date date);

    QueryItems items_;
};

} // namespace urlschemerouter
