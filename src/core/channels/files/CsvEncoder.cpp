/*
 * Turns rows of text into one comma-separated string, quoting fields where needed before they are
 * joined.
 */
#include "core/channels/files/CsvEncoder.h"

namespace orvell {

namespace {

void appendRow(std::string& text, const CsvEncoder::Row& row) {
    for (std::size_t index = 0; index < row.size(); ++index) {
        if (index > 0) text += ',';
        text += CsvEncoder::field(row[index]);
    }
    // Added for an empty row too, which therefore becomes a blank line.
    text += '\n';
}

} // namespace

std::string CsvEncoder::field(std::string_view text) {
    if (text.find_first_of("\",\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char character : text) {
        // The extra quote goes in just before the original one, so a"b is written as "a""b".
        if (character == '"') quoted += '"';
        quoted += character;
    }
    quoted += '"';
    return quoted;
}

std::string CsvEncoder::encode(const std::vector<Row>& rows, const std::optional<Row>& header) {
    std::string text;
    if (header) appendRow(text, *header);
    for (const auto& row : rows)
        appendRow(text, row);
    return text;
}

} // namespace orvell
