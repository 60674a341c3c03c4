#pragma once

#include <string>
#include <string_view>

namespace orvell {

// The text without its HTML comments ("<!--" … "-->"), so that authors can change comments in
// release notes without the notes counting as new. Purely textual: Markdown code is not
// recognised. A line that holds nothing but comments and blanks goes with its line break; a
// comment after text goes with the blanks before it. An opening marker after an odd number of
// backslashes is escaped; an unterminated comment and everything after it stay.
std::string stripHTMLComments(std::string_view text);

} // namespace orvell
