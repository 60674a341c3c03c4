/*
 * Gives access to the columns of one fetched row by index, by name and by named scope. Names
 * resolve to an index through indexOf, and the typed reads in the header build on that index and
 * report failures through throwUndecodable. The layout is shared and immutable, while each row
 * owns its values. A default-constructed row has no layout, which is why several methods test for
 * it before using the statement text.
 */
#include "platform/database/Row.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {
// Ranges of different length compare unequal, so "id" does not match "idx". The lambda takes
// unsigned char because std::tolower is undefined for negative values.
bool sameColumnName(std::string_view left, std::string_view right) {
    return std::ranges::equal(
        left, right, [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}
} // namespace

Row::Row(std::vector<std::string> columnNames, std::vector<DatabaseValue> values, std::string sql)
    : Row(std::make_shared<const RowLayout>(RowLayout{std::move(columnNames), std::move(sql)}),
          std::move(values)) {}

Row::Row(std::shared_ptr<const RowLayout> layout, std::vector<DatabaseValue> values)
    : layout_(std::move(layout)), values_(std::move(values)) {
    // Later code uses one index for both names and values, which relies on this equality.
    if (layout_->columnNames.size() != values_.size()) {
        throw DatabaseError(SQLITE_MISUSE, "a row needs one name per value", layout_->sql);
    }
}

const std::vector<std::string>& Row::columnNames() const {
    // Gives a row without a layout something to return by reference that outlives the call.
    static const std::vector<std::string> none;
    return layout_ ? layout_->columnNames : none;
}

bool Row::hasColumn(std::string_view column) const {
    return std::ranges::any_of(columnNames(), [&](const auto& name) { return sameColumnName(name, column); });
}

const DatabaseValue& Row::value(std::size_t index) const {
    if (index >= values_.size()) {
        throw DatabaseError(SQLITE_RANGE,
                            "column index " + std::to_string(index) + " out of range (the row has " +
                                std::to_string(values_.size()) + " columns)",
                            layout_ ? layout_->sql : std::string());
    }
    return values_[index];
}

const DatabaseValue& Row::value(std::string_view column) const {
    // Needs no range check: indexOf throws for a missing name, and there are as many values as
    // names.
    return values_[indexOf(column)];
}

std::size_t Row::indexOf(std::string_view column) const {
    const auto& names = columnNames();
    const auto found =
        std::ranges::find_if(names, [&](const auto& name) { return sameColumnName(name, column); });
    if (found == names.end()) {
        throw DatabaseError(SQLITE_ERROR, "no such column in row: " + std::string(column),
                            layout_ ? layout_->sql : std::string());
    }
    return static_cast<std::size_t>(found - names.begin());
}

// The index must already be valid; decode ensures this by calling value(index) first.
void Row::throwUndecodable(std::size_t index) const {
    const auto& stored = values_[index];
    std::string message = "could not decode column \"" + layout_->columnNames[index] + "\" (index " +
                          std::to_string(index) + "): ";
    message += stored.isNull() ? "NULL read into a non-optional value"
                               : stored.description() + " does not convert to the requested type";
    throw DatabaseError(SQLITE_MISMATCH, message, layout_->sql);
}

// Works on a copy, whose former scopes are replaced, not extended. Columns left over after the
// last scope belong to none.
Row Row::scoped(const std::vector<ColumnScope>& scopes) const {
    Row result = *this;
    result.scopes_.clear();
    std::size_t begin = 0;
    for (const auto& scope : scopes) {
        // Cannot wrap, because begin never passes the number of values. With four columns and
        // scopes of 2 and no count, the first covers columns 0 and 1, and the second takes the
        // remaining 2 from column 2.
        const auto remaining = values_.size() - begin;
        const auto count = scope.columnCount.value_or(remaining);
        // With four columns and counts 3 and 2, the second scope finds 1 column left and throws.
        if (count > remaining) {
            throw DatabaseError(SQLITE_RANGE,
                                "scope \"" + scope.name + "\" needs " + std::to_string(count) +
                                    " columns but only " + std::to_string(remaining) + " remain",
                                layout_ ? layout_->sql : std::string());
        }
        result.scopes_.push_back({scope.name, begin, count});
        begin += count;
    }
    return result;
}

bool Row::hasScope(std::string_view name) const {
    // Scope names compare exactly, unlike column names, which ignore case.
    return std::ranges::any_of(scopes_, [&](const auto& scope) { return scope.name == name; });
}

Row Row::scope(std::string_view name) const {
    const auto found = std::ranges::find_if(scopes_, [&](const auto& scope) { return scope.name == name; });
    if (found == scopes_.end()) {
        throw DatabaseError(SQLITE_ERROR, "no such scope in row: " + std::string(name),
                            layout_ ? layout_->sql : std::string());
    }
    const auto first = static_cast<std::ptrdiff_t>(found->begin);
    const auto last = first + static_cast<std::ptrdiff_t>(found->count);
    // The slice needs a layout of its own so that its indexes start at 0 again. It keeps the full
    // statement text for errors and carries no scopes.
    return Row(
        std::make_shared<const RowLayout>(RowLayout{
            {layout_->columnNames.begin() + first, layout_->columnNames.begin() + last}, layout_->sql}),
        {values_.begin() + first, values_.begin() + last});
}

// Names must match in case here, and neither the statement text nor the scopes take part.
bool operator==(const Row& left, const Row& right) {
    return left.columnNames() == right.columnNames() && left.values_ == right.values_;
}

} // namespace platform
