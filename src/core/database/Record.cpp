/*
 * Builds the SQL text and the matching argument lists for the record templates in Record.h, which
 * run them. Table and column names are written into the statement, while values are bound to `?`
 * placeholders by position. The statement builders and the argument builders must therefore agree
 * on order: for an update, the non-key columns in column order, then the key columns in key order.
 */
#include "core/database/Record.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sqlite3.h>

#include <algorithm>

namespace orvell {

namespace {

bool contains(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Serves both halves of an UPDATE: with ", " the columns a and b give "a = ?, b = ?" for SET, with
// " AND " they give "a = ? AND b = ?" for WHERE.
std::string assignments(std::span<const std::string_view> columns, std::string_view separator) {
    std::vector<std::string> parts;
    for (const auto column : columns)
        parts.push_back(fmt::format("{} = ?", column));
    return fmt::format("{}", fmt::join(parts, separator));
}

// Keeps the order of `columns`; updateArguments filters the values in the same way, so a change
// here needs the same change there.
std::vector<std::string_view> nonKeyColumns(std::span<const std::string_view> columns,
                                            std::span<const std::string_view> keyColumns) {
    std::vector<std::string_view> result;
    for (const auto column : columns) {
        if (!contains(keyColumns, column)) result.push_back(column);
    }
    return result;
}

std::string keyDescription(std::span<const std::string_view> keyColumns,
                           const platform::StatementArguments& key) {
    std::vector<std::string> parts;
    // Stops at the shorter list, so building an error message does not read past the end of
    // either.
    for (std::size_t index = 0; index < keyColumns.size() && index < key.size(); ++index) {
        parts.push_back(fmt::format("{}: {}", keyColumns[index], key[index].description()));
    }
    return fmt::format("{}", fmt::join(parts, ", "));
}

} // namespace

// SQLite reports no error for an UPDATE that matches no row, so the result code is supplied here.
RecordNotFoundError::RecordNotFoundError(std::string_view table, std::span<const std::string_view> keyColumns,
                                         const platform::StatementArguments& key)
    : platform::DatabaseError(SQLITE_NOTFOUND, fmt::format("Key not found in table {}: [{}]", table,
                                                           keyDescription(keyColumns, key))) {}

namespace detail {

std::string columnList(std::span<const std::string_view> columns) {
    return fmt::format("{}", fmt::join(columns, ", "));
}

std::string insertStatement(std::string_view table, std::span<const std::string_view> columns) {
    const std::vector<std::string_view> placeholders(columns.size(), "?");
    return fmt::format("INSERT INTO {} ({}) VALUES ({})", table, columnList(columns),
                       fmt::join(placeholders, ", "));
}

std::string updateStatement(std::string_view table, std::span<const std::string_view> columns,
                            std::span<const std::string_view> keyColumns) {
    auto assigned = nonKeyColumns(columns, keyColumns);
    // SET needs at least one assignment. For a record with only the key id this gives "SET id = ?
    // WHERE id = ?", which takes the key twice.
    if (assigned.empty()) assigned.assign(keyColumns.begin(), keyColumns.end());
    return fmt::format("UPDATE {} SET {} WHERE {}", table, assignments(assigned, ", "),
                       assignments(keyColumns, " AND "));
}

std::string selectWhereIn(std::string_view table, std::string_view columns, std::string_view column,
                          std::size_t count) {
    // One placeholder per value, so `count` must equal the number of arguments bound; 3 gives "IN
    // (?, ?, ?)".
    const std::vector<std::string_view> placeholders(count, "?");
    return fmt::format("SELECT {} FROM {} WHERE {} IN ({})", columns, table, column,
                       fmt::join(placeholders, ", "));
}

platform::StatementArguments keyArguments(const platform::StatementArguments& values,
                                          std::span<const std::string_view> columns,
                                          std::span<const std::string_view> keyColumns) {
    platform::StatementArguments key;
    for (const auto keyColumn : keyColumns) {
        // The position in `columns` is also the index in `values`, as both follow the same order.
        // Each key column must occur in `columns`; otherwise the position is one past the last
        // column.
        const auto position = std::find(columns.begin(), columns.end(), keyColumn) - columns.begin();
        key.push_back(values.at(static_cast<std::size_t>(position)));
    }
    return key;
}

// With columns id, a, b, key id and values 7, x, y the result is x, y, 7, which fits "SET a = ?, b
// = ? WHERE id = ?".
platform::StatementArguments updateArguments(const platform::StatementArguments& values,
                                             std::span<const std::string_view> columns,
                                             std::span<const std::string_view> keyColumns) {
    const auto key = keyArguments(values, columns, keyColumns);
    platform::StatementArguments arguments;
    for (std::size_t index = 0; index < columns.size(); ++index) {
        if (!contains(keyColumns, columns[index])) arguments.push_back(values.at(index));
    }
    // Counterpart of the key-only case in updateStatement: the key fills the SET placeholders here
    // and the WHERE placeholders below.
    if (arguments.empty()) arguments = key;
    arguments.insert(arguments.end(), key.begin(), key.end());
    return arguments;
}

} // namespace detail

} // namespace orvell
