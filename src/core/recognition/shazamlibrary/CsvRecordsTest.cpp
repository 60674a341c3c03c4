/*
 * Runs CsvRecords::parse over small texts and compares both the records and the flag for a text
 * that ends inside quotes.
 */
#include "core/recognition/shazamlibrary/CsvRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

using Records = std::vector<std::vector<std::string>>;

struct Case {
    std::string name;
    std::string text;
    Records records;
    bool endsInsideQuotes = false;
};

class CsvRecordsTest : public ::testing::TestWithParam<Case> {};

TEST_P(CsvRecordsTest, ReadsTheRecords) {
    const auto parsed = CsvRecords::parse(GetParam().text);

    EXPECT_EQ(parsed.records, GetParam().records);
    // Checked in every case, so a complete text must also leave the flag false.
    EXPECT_EQ(parsed.endsInsideQuotes, GetParam().endsInsideQuotes);
}

// Three commas in ",a,,\n" make four fields. The line "\"\",b" is kept although its first field is
// empty, since only a record with a single empty field counts as blank. In the cut text the whole
// second record goes, including its finished field "c". The byte-order mark's last escape ends
// before "song_name" only because "s" is no hexadecimal digit; a name starting with a to f would
// be read into it.
INSTANTIATE_TEST_SUITE_P(
    Texts, CsvRecordsTest,
    ::testing::Values(Case{"Plain", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
                      Case{"LastLineWithoutBreak", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
                      Case{"CarriageReturnLineFeed", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
                      Case{"QuotedCommaQuoteAndLineBreak",
                           "\"Earth, Wind & Fire - September\",\"12\"\" Mix\",\"two\r\nlines\"\n",
                           {{"Earth, Wind & Fire - September", "12\" Mix", "two\r\nlines"}}},
                      Case{"EmptyFields", ",a,,\n\"\",b\n", {{"", "a", "", ""}, {"", "b"}}},
                      Case{"TrailingCommaAtTheEnd", "a,", {{"a", ""}}},
                      Case{"BlankLinesHoldNoRecord", "a\n\n\r\nb\n", {{"a"}, {"b"}}},
                      Case{"ByteOrderMark", "\xEF\xBB\xBFsong_name,album\n", {{"song_name", "album"}}},
                      Case{"TextAfterAClosingQuoteStaysInTheField", "\"a\"b,c\n", {{"ab", "c"}}},
                      Case{"CutInsideQuotes", "a,b\nc,\"half", {{"a", "b"}}, true}, Case{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
} // namespace orvell
