#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The records of a comma-separated text as RFC 4180 writes them: fields in double quotes may
// hold commas, line breaks and doubled quotes; lines end in CRLF or LF. Blank lines hold no
// record, and a byte-order mark at the start is not part of the first field.
struct CsvRecords {
    std::vector<std::vector<std::string>> records;
    // The text ended inside a quoted field: the last record is cut off and was left out.
    bool endsInsideQuotes = false;

    static CsvRecords parse(std::string_view text);
};

} // namespace orvell
