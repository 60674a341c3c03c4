#pragma once

#include "packages/urlschemerouter/DecodingStrategies.h"
#include "packages/urlschemerouter/QueryItem.h"
#include "packages/urlschemerouter/QueryItemDecodingError.h"
#include "platform/foundation/Date.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace urlschemerouter {

// Reads typed fields out of query items by name. Items that no field asks for are ignored; when
// a name repeats, the first item counts. Failures throw QueryItemDecodingError.
//
// A type is read from query items by a static decode function:
//
//     struct TrackOpenParameters {
//         std::string trackID;
//         static TrackOpenParameters decode(const QueryItemDecoder& decoder) {
//             return {decoder.decode<std::string>("trackID")};
//         }
//     };
class QueryItemDecoder {
public:
    QueryItemDecoder(QueryItems items, DecodingStrategies strategies = {});

    // Text, booleans ("true", "false"), whole and decimal numbers and dates.
    template <class T>
    T decode(std::string_view key) const {
        const auto* item = find(key);
        if (item == nullptr) throw keyNotFound(key);
        if (!item->value) throw valueNotFound(key);
        return convert<T>(key, *item->value);
    }

    // Nothing for an absent item and for one without a value; a value of the wrong type still
    // throws.
    template <class T>
    std::optional<T> decodeIfPresent(std::string_view key) const {
        const auto* item = find(key);
        if (item == nullptr || !item->value) return std::nullopt;
        return convert<T>(key, *item->value);
    }

private:
    template <class T>
    T convert(std::string_view key, const std::string& text) const {
        if constexpr (std::is_same_v<T, std::string>) {
            return text;
        } else if constexpr (std::is_same_v<T, bool>) {
            return toBool(key, text);
        } else if constexpr (std::is_same_v<T, double>) {
            return toDouble(key, text);
        } else if constexpr (std::is_same_v<T, platform::Date>) {
            return toDate(key, text);
        } else {
            static_assert(std::is_integral_v<T>, "unsupported query item type");
            const auto value = toInteger(key, text);
            if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                throw typeMismatch(key, "a whole number in range");
            }
            return static_cast<T>(value);
        }
    }

    const QueryItem* find(std::string_view key) const;
    bool toBool(std::string_view key, const std::string& text) const;
    std::int64_t toInteger(std::string_view key, const std::string& text) const;
    double toDouble(std::string_view key, const std::string& text) const;
    platform::Date toDate(std::string_view key, const std::string& text) const;

    static QueryItemDecodingError keyNotFound(std::string_view key);
    static QueryItemDecodingError valueNotFound(std::string_view key);
    static QueryItemDecodingError typeMismatch(std::string_view key, std::string_view expected);

    QueryItems items_;
    DecodingStrategies strategies_;
};

} // namespace urlschemerouter
