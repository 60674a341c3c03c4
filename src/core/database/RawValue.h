#pragma once

#include "platform/database/DatabaseValueConvertible.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orvell {

// Every enumeration with text raw values specialises this with `cases`: each case beside its raw
// value, in declaration order. The functions below are then the enumeration's raw-value
// conversions, and the database layer binds and decodes it as that text.
template <typename Enum>
struct RawValues;

template <typename Enum>
concept RawValueEnum = requires {
    RawValues<Enum>::cases;
};

template <RawValueEnum Enum>
constexpr std::string_view rawValue(Enum value) {
    for (const auto& [candidate, text] : RawValues<Enum>::cases) {
        if (candidate == value) return text;
    }
    return {};
}

// Only the exact raw texts give a case: no case folding, no fallback.
template <RawValueEnum Enum>
constexpr std::optional<Enum> fromRawValue(std::string_view text) {
    for (const auto& [candidate, raw] : RawValues<Enum>::cases) {
        if (raw == text) return candidate;
    }
    return std::nullopt;
}

template <RawValueEnum Enum>
constexpr auto allCases() {
    constexpr auto& cases = RawValues<Enum>::cases;
    std::array<Enum, cases.size()> result{};
    for (std::size_t index = 0; index < cases.size(); ++index)
        result[index] = cases[index].first;
    return result;
}

} // namespace orvell

// Stored as the raw text; a text that is no raw value does not decode, so the row does not either.
template <orvell::RawValueEnum Enum>
struct platform::DatabaseValueConvertible<Enum> {
    static platform::DatabaseValue toDatabaseValue(Enum value) {
        return platform::DatabaseValue(std::string(orvell::rawValue(value)));
    }
    static std::optional<Enum> fromDatabaseValue(const platform::DatabaseValue& value) {
        const auto* text = std::get_if<std::string>(&value.storage());
        if (text == nullptr) return std::nullopt;
        return orvell::fromRawValue<Enum>(*text);
    }
};
