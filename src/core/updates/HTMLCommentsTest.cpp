/*
 * Runs stripHTMLComments over a table of inputs and compares the whole result, so each row pins
 * down which blanks, line breaks and backslashes survive.
 */
#include "core/updates/HTMLComments.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

struct CommentCase {
    const char* name;
    const char* text;
    const char* stripped;
};

TEST(HTMLCommentsTest, RemovesCommentsWithTheBlanksAndLinesTheyLeaveEmpty) {
    // Backslashes are doubled in the literals: six before the marker are three in the text, an odd
    // number, so the comment stays, while four are two and it goes. The separator row is split
    // before "b" because b is a hex digit and would otherwise be read as part of the \xA8 escape.
    const CommentCase cases[] = {
        {"no comment", "# Notes\n\n- one\n", "# Notes\n\n- one\n"},
        {"comment-only line", "a\n<!-- x -->\nb\n", "a\nb\n"},
        {"comment-only line with blanks", "a\n \t<!-- x -->  \nb\n", "a\nb\n"},
        {"comment-only last line without break", "a\n<!-- x -->", "a\n"},
        {"comment at end of line", "text  <!-- x -->\nb", "text\nb"},
        {"comment at end of line, blanks after", "text <!-- x -->  \nb", "text\nb"},
        {"comment between words", "one  <!-- x --> two", "one two"},
        {"comment followed directly by text", "one <!-- x -->two", "one two"},
        {"comment at line start before text", "<!-- x --> two", " two"},
        {"two comments on an empty line", "a\n<!-- x --> <!-- y -->\nb", "a\nb"},
        {"two comments separated by text", "<!-- x -->t<!-- y -->", "t"},
        {"escaped by one backslash", "a \\<!-- x --> b", "a \\<!-- x --> b"},
        {"escaped by three backslashes", "\\\\\\<!-- x -->", "\\\\\\<!-- x -->"},
        {"two backslashes do not escape", "a \\\\<!-- x -->", "a \\\\"},
        {"unterminated comment stays", "a\n<!-- x -->\nb <!-- open\nc", "a\nb <!-- open\nc"},
        {"closing marker must follow the opening", "<!-->", "<!-->"},
        {"crlf removed as one break", "a\r\n<!-- x -->\r\nb", "a\r\nb"},
        {"multi-line comment", "a\n  <!-- x\ny\nz -->\nb", "a\nb"},
        {"unicode line separator",
         "a\xE2\x80\xA8<!-- x -->\xE2\x80\xA8"
         "b",
         "a\xE2\x80\xA8"
         "b"},
        {"empty text", "", ""},
    };
    // EXPECT_EQ lets the loop go on after a failing row, and the row's name tells which one
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(stripHTMLComments(c.text), c.stripped) << c.name;
}

} // namespace
} // namespace orvell
