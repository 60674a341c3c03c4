/*
 * Puts a tag around content without checking or escaping anything, so the tag and class names
 * should be constants from the code, not outside text.
 */
#include "plintha/diagnosing/HtmlMarkup.h"

namespace plintha {

HtmlFragment HtmlMarkup::element(std::string_view tag, std::string_view escapedContent,
                                 std::string_view cssClass) {
    std::string html = "<" + std::string(tag);
    if (!cssClass.empty()) {
        html += " class=\"" + std::string(cssClass) + "\"";
    }
    html += ">" + std::string(escapedContent) + "</" + std::string(tag) + ">";
    return HtmlFragment(std::move(html));
}

} // namespace plintha
