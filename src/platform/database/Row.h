#pragma once

#include "platform/database/DatabaseError.h"
#include "platform/database/DatabaseValue.h"
#include "platform/database/DatabaseValueConvertible.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// A run of consecutive columns of a row, named so that joined tables' columns of the same name
// ("id") stay apart. A missing count takes every remaining column.
struct ColumnScope {
    std::string name;
    std::optional<std::size_t> columnCount;
};

namespace detail {
template <typename T>
inline constexpr bool isOptional = false;
template <typename T>
inline constexpr bool isOptional<std::optional<T>> = true;
} // namespace detail

// Column names and statement text, shared by the rows of one statement.
struct RowLayout {
    std::vector<std::string> columnNames;
    std::string sql;
};

// One fetched row: column names and values, copied out of the statement.
// Column names match as SQLite matches them (ASCII case-insensitively); the leftmost wins.
class Row {
public:
    Row() = default;
    Row(std::vector<std::string> columnNames, std::vector<DatabaseValue> values, std::string sql = {});
    Row(std::shared_ptr<const RowLayout> layout, std::vector<DatabaseValue> values);

    std::size_t count() const { return values_.size(); }
    const std::vector<std::string>& columnNames() const;
    const std::vector<DatabaseValue>& values() const { return values_; }
    bool hasColumn(std::string_view column) const;

    // Throw DatabaseError when the index is out of range or the column is missing.
    const DatabaseValue& value(std::size_t index) const;
    const DatabaseValue& value(std::string_view column) const;

    // Typed reads. std::optional<T> reads NULL as nullopt; any other T throws DatabaseError on NULL
    // and when the value's storage class does not convert (see DatabaseValueConvertible).
    template <typename T>
    T get(std::size_t index) const {
        return decode<T>(index);
    }
    template <typename T>
    T get(std::string_view column) const {
        return decode<T>(indexOf(column));
    }

    // Splits the columns into consecutive named scopes, in the given order; throws DatabaseError
    // when the counts need more columns than the row has.
    Row scoped(const std::vector<ColumnScope>& scopes) const;
    bool hasScope(std::string_view name) const;
    // The columns of one scope as a row of their own; throws DatabaseError when there is none.
    Row scope(std::string_view name) const;

    friend bool operator==(const Row& left, const Row& right);

private:
    struct ScopeRange {
        std::string name;
        std::size_t begin;
        std::size_t count;
    };

    std::size_t indexOf(std::string_view column) const;
    [[noreturn]] void throwUndecodable(std::size_t index) const;

    template <typename T>
    T decode(std::size_t index) const {
        const DatabaseValue& stored = value(index);
        if constexpr (std::is_same_v<T, DatabaseValue>) {
            return stored;
        } else if constexpr (detail::isOptional<T>) {
            if (stored.isNull()) return std::nullopt;
            return decode<typename T::value_type>(index);
        } else {
            static_assert(DatabaseDecodable<T>,
                          "specialise DatabaseValueConvertible<T> with fromDatabaseValue");
            if (stored.isNull()) throwUndecodable(index);
            auto decoded = DatabaseValueConvertible<T>::fromDatabaseValue(stored);
            if (!decoded) throwUndecodable(index);
            return std::move(*decoded);
        }
    }

    std::shared_ptr<const RowLayout> layout_;
    std::vector<DatabaseValue> values_;
    std::vector<ScopeRange> scopes_;
};

} // namespace platform
