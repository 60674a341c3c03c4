#pragma once

#include "core/database/RawValue.h"
#include "platform/database/Database.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/FoundationConversions.h"
#include "platform/database/Row.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// A value that maps one-to-one onto a row of its table. A record declares
//   - `databaseTableName`,
//   - `Columns`, a raw-value enumeration of its column names in field order,
//   - `primaryKey`, the columns of its key,
//   - `databaseValues()`, one value per column in the order of `Columns`,
//   - `decode(row)`, which throws platform::DatabaseError when the row does not decode.
template <typename R>
concept DatabaseRecord = RawValueEnum<typename R::Columns> &&
    requires(const R& record, const platform::Row& row) {
    { R::databaseTableName } -> std::convertible_to<std::string_view>;
    R::primaryKey;
    { record.databaseValues() } -> std::same_as<platform::StatementArguments>;
    { R::decode(row) } -> std::same_as<R>;
};

// Thrown by updateRecord when no row has the record's key.
class RecordNotFoundError : public platform::DatabaseError {
public:
    RecordNotFoundError(std::string_view table, std::span<const std::string_view> keyColumns,
                        const platform::StatementArguments& key);
};

namespace detail {
inline constexpr std::size_t maximumInListCount = 500;

std::string columnList(std::span<const std::string_view> columns);
std::string insertStatement(std::string_view table, std::span<const std::string_view> columns);
// The non-key columns are set; a record made only of its key sets the key to itself, which
// still tells whether the row exists.
std::string updateStatement(std::string_view table, std::span<const std::string_view> columns,
                            std::span<const std::string_view> keyColumns);
// "SELECT <columns> FROM <table> WHERE <column> IN (?, ?, ...)" with `count` placeholders.
std::string selectWhereIn(std::string_view table, std::string_view columns, std::string_view column,
                          std::size_t count);
platform::StatementArguments updateArguments(const platform::StatementArguments& values,
                                             std::span<const std::string_view> columns,
                                             std::span<const std::string_view> keyColumns);
platform::StatementArguments keyArguments(const platform::StatementArguments& values,
                                          std::span<const std::string_view> columns,
                                          std::span<const std::string_view> keyColumns);

template <RawValueEnum Columns, std::size_t N>
std::vector<std::string_view> names(const std::array<Columns, N>& columns) {
    std::vector<std::string_view> result;
    for (const auto column : columns)
        result.push_back(rawValue(column));
    return result;
}

template <DatabaseRecord R>
const std::vector<std::string_view>& columnNames() {
    static const auto names = detail::names(allCases<typename R::Columns>());
    return names;
}

template <DatabaseRecord R>
const std::vector<std::string_view>& keyColumnNames() {
    static const auto names = detail::names(R::primaryKey);
    return names;
}
} // namespace detail

// The record's columns for a SELECT list, e.g. "id, track_id, recognized_at, ...".
template <DatabaseRecord R>
const std::string& recordColumns() {
    static const std::string list = detail::columnList(detail::columnNames<R>());
    return list;
}

// Reads one column of a record's row. An optional field reads NULL, and a column that the row
// does not have, as no value; any other field requires the column.
template <typename T, RawValueEnum Columns>
T decodeColumn(const platform::Row& row, Columns column) {
    if constexpr (platform::detail::isOptional<T>) {
        if (!row.hasColumn(rawValue(column))) return std::nullopt;
    }
    return row.get<T>(rawValue(column));
}

// Writes every column; fails with the constraint error when a primary or unique key is taken.
template <DatabaseRecord R>
void insertRecord(platform::Database& database, const R& record) {
    static const std::string sql = detail::insertStatement(R::databaseTableName, detail::columnNames<R>());
    database.execute(sql, record.databaseValues());
}

// Rewrites every column of the row with the record's key; throws RecordNotFoundError when there
// is no such row.
template <DatabaseRecord R>
void updateRecord(platform::Database& database, const R& record) {
    static const std::string sql =
        detail::updateStatement(R::databaseTableName, detail::columnNames<R>(), detail::keyColumnNames<R>());
    const auto values = record.databaseValues();
    database.execute(sql,
                     detail::updateArguments(values, detail::columnNames<R>(), detail::keyColumnNames<R>()));
    if (database.changesCount() == 0) {
        throw RecordNotFoundError(
            R::databaseTableName, detail::keyColumnNames<R>(),
            detail::keyArguments(values, detail::columnNames<R>(), detail::keyColumnNames<R>()));
    }
}

template <DatabaseRecord R>
std::vector<R> fetchRecords(platform::Database& database, std::string_view sql,
                            const platform::StatementArguments& arguments = {}) {
    std::vector<R> records;
    for (const auto& row : database.fetchAll(sql, arguments))
        records.push_back(R::decode(row));
    return records;
}

template <DatabaseRecord R>
std::optional<R> fetchRecord(platform::Database& database, std::string_view sql,
                             const platform::StatementArguments& arguments = {}) {
    if (auto row = database.fetchOne(sql, arguments)) return R::decode(*row);
    return std::nullopt;
}

// The records whose `column` holds one of `values`. Each value is bound to its own placeholder;
// long lists go in several statements so that none exceeds SQLite's limit on parameters.
template <DatabaseRecord R, typename Value>
std::vector<R> fetchRecordsIn(platform::Database& database, typename R::Columns column,
                              const std::vector<Value>& values) {
    std::vector<R> records;
    for (std::size_t begin = 0; begin < values.size(); begin += detail::maximumInListCount) {
        const auto count = std::min(values.size() - begin, detail::maximumInListCount);
        platform::StatementArguments arguments;
        for (std::size_t index = begin; index < begin + count; ++index) {
            arguments.push_back(platform::toDatabaseValue(values[index]));
        }
        const auto sql =
            detail::selectWhereIn(R::databaseTableName, recordColumns<R>(), rawValue(column), count);
        auto chunk = fetchRecords<R>(database, sql, arguments);
        records.insert(records.end(), std::make_move_iterator(chunk.begin()),
                       std::make_move_iterator(chunk.end()));
    }
    return records;
}

} // namespace orvell
