#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Comma-separated text: every row ends with a line feed; a field holding a double quote, a comma
// or a line feed goes between double quotes with its quotes doubled, any other field (one with a
// lone carriage return included) is written as it is.
struct CsvEncoder {
    using Row = std::vector<std::string>;

    // The header row first when one is given.
    static std::string encode(const std::vector<Row>& rows, const std::optional<Row>& header = std::nullopt);
    static std::string field(std::string_view text);
};

} // namespace orvell
