#pragma once

#include "platform/database/DatabaseValue.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// The customisation point between C++ values and database values. A type becomes bindable by
// specialising this trait with
//     static DatabaseValue toDatabaseValue(const T&);
// and decodable with
//     static std::optional<T> fromDatabaseValue(const DatabaseValue&);
// fromDatabaseValue is never called with NULL (the layer handles NULL and std::optional itself)
// and returns nullopt when the value's storage class or content does not convert; the caller then
// throws a DatabaseError that names the column.
template <typename T>
struct DatabaseValueConvertible;

template <typename T>
concept DatabaseEncodable = requires(const T& value) {
    { DatabaseValueConvertible<T>::toDatabaseValue(value) } -> std::same_as<DatabaseValue>;
};

template <typename T>
concept DatabaseDecodable = requires(const DatabaseValue& value) {
    { DatabaseValueConvertible<T>::fromDatabaseValue(value) } -> std::same_as<std::optional<T>>;
};

template <>
struct DatabaseValueConvertible<DatabaseValue> {
    static DatabaseValue toDatabaseValue(const DatabaseValue& value) { return value; }
    static std::optional<DatabaseValue> fromDatabaseValue(const DatabaseValue& value) { return value; }
};

// Stored as INTEGER 0 or 1; any non-zero integer reads as true.
template <>
struct DatabaseValueConvertible<bool> {
    static DatabaseValue toDatabaseValue(bool value) { return DatabaseValue(std::int64_t{value ? 1 : 0}); }
    static std::optional<bool> fromDatabaseValue(const DatabaseValue& value) {
        if (const auto* integer = std::get_if<std::int64_t>(&value.storage())) return *integer != 0;
        return std::nullopt;
    }
};

// Integers read only from INTEGER values that fit the type.
template <std::integral T>
requires(!std::same_as<T, bool>) struct DatabaseValueConvertible<T> {
    static DatabaseValue toDatabaseValue(T value) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            // Larger values have no INTEGER form; storing them as REAL keeps them ordered.
            if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
                return DatabaseValue(static_cast<double>(value));
            }
        }
        return DatabaseValue(static_cast<std::int64_t>(value));
    }
    static std::optional<T> fromDatabaseValue(const DatabaseValue& value) {
        const auto* integer = std::get_if<std::int64_t>(&value.storage());
        if (integer == nullptr || !std::in_range<T>(*integer)) return std::nullopt;
        return static_cast<T>(*integer);
    }
};

// Reals read from REAL and INTEGER values.
template <std::floating_point T>
struct DatabaseValueConvertible<T> {
    static DatabaseValue toDatabaseValue(T value) { return DatabaseValue(static_cast<double>(value)); }
    static std::optional<T> fromDatabaseValue(const DatabaseValue& value) {
        if (const auto* real = std::get_if<double>(&value.storage())) return static_cast<T>(*real);
        if (const auto* integer = std::get_if<std::int64_t>(&value.storage()))
            return static_cast<T>(*integer);
        return std::nullopt;
    }
};

// Text reads only from TEXT values.
template <>
struct DatabaseValueConvertible<std::string> {
    static DatabaseValue toDatabaseValue(const std::string& value) { return DatabaseValue(value); }
    static std::optional<std::string> fromDatabaseValue(const DatabaseValue& value) {
        if (const auto* text = std::get_if<std::string>(&value.storage())) return *text;
        return std::nullopt;
    }
};

template <>
struct DatabaseValueConvertible<std::string_view> {
    static DatabaseValue toDatabaseValue(std::string_view value) { return DatabaseValue(std::string(value)); }
};

template <>
struct DatabaseValueConvertible<const char*> {
    static DatabaseValue toDatabaseValue(const char* value) { return DatabaseValue(std::string(value)); }
};

// String literals decay to char*.
template <>
struct DatabaseValueConvertible<char*> : DatabaseValueConvertible<const char*> {};

// Blobs read only from BLOB values.
template <>
struct DatabaseValueConvertible<Blob> {
    static DatabaseValue toDatabaseValue(const Blob& value) { return DatabaseValue(value); }
    static std::optional<Blob> fromDatabaseValue(const DatabaseValue& value) {
        if (const auto* blob = std::get_if<Blob>(&value.storage())) return *blob;
        return std::nullopt;
    }
};

template <>
struct DatabaseValueConvertible<std::span<const std::uint8_t>> {
    static DatabaseValue toDatabaseValue(std::span<const std::uint8_t> value) {
        return DatabaseValue(Blob(value.begin(), value.end()));
    }
};

template <>
struct DatabaseValueConvertible<std::span<std::uint8_t>> {
    static DatabaseValue toDatabaseValue(std::span<std::uint8_t> value) {
        return DatabaseValue(Blob(value.begin(), value.end()));
    }
};

// An empty optional is NULL.
template <typename T>
struct DatabaseValueConvertible<std::optional<T>> {
    static DatabaseValue toDatabaseValue(const std::optional<T>& value) {
        return value ? DatabaseValueConvertible<T>::toDatabaseValue(*value) : DatabaseValue::null();
    }
};

template <typename T>
using DatabaseConvertibleType = std::decay_t<T>;

// The database value of any encodable C++ value (string literals included).
template <typename T>
requires DatabaseEncodable<DatabaseConvertibleType<T>> DatabaseValue toDatabaseValue(const T& value) {
    return DatabaseValueConvertible<DatabaseConvertibleType<T>>::toDatabaseValue(value);
}

// Values bound to a statement's "?" parameters, in order.
using StatementArguments = std::vector<DatabaseValue>;

template <typename... Args>
StatementArguments makeStatementArguments(const Args&... args) {
    return StatementArguments{toDatabaseValue(args)...};
}

} // namespace platform

#include "platform/database/FoundationConversions.h"
