/*
 * Turns plain text into HTML pieces. The builders escape each text first and then leave the tags
 * to HtmlMarkup::element, so a fragment can be joined to others without further treatment.
 */
#include "plintha/diagnosing/HtmlFragment.h"

#include "plintha/diagnosing/HtmlMarkup.h"

namespace plintha {

// Works in one pass, so the "&" of an inserted reference is not escaped again: "a<b" becomes
// "a&lt;b". Calling it twice on the same text would give "a&amp;lt;b".
std::string escapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char character : text) {
        switch (character) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        // Bytes of multi-byte UTF-8 characters land here unchanged, since the five special
        // characters are ASCII.
        default:
            escaped += character;
        }
    }
    return escaped;
}

HtmlFragment HtmlFragment::paragraph(std::string_view text) {
    return HtmlMarkup::element("p", escapeHtml(text));
}

HtmlFragment HtmlFragment::keyValueTable(const KeyValues& rows) {
    std::string body;
    for (const auto& [key, value] : rows) {
        body += "<tr><th scope=\"row\">" + escapeHtml(key) + "</th><td>" + escapeHtml(value) + "</td></tr>";
    }
    return HtmlMarkup::element("table", "<tbody>" + body + "</tbody>", "key-values");
}

HtmlFragment HtmlFragment::table(const std::vector<std::string>& headers, const Rows& rows) {
    std::string head;
    for (const auto& header : headers) {
        head += "<th>" + escapeHtml(header) + "</th>";
    }
    std::string body;
    for (const auto& row : rows) {
        body += "<tr>";
        // The header sets the width: with three headers, a row of two cells gets an empty third,
        // and a row of four loses its last.
        for (std::size_t column = 0; column < headers.size(); ++column) {
            body += "<td>" + (column < row.size() ? escapeHtml(row[column]) : std::string()) + "</td>";
        }
        body += "</tr>";
    }
    return HtmlMarkup::element("table", "<thead><tr>" + head + "</tr></thead><tbody>" + body + "</tbody>");
}

HtmlFragment& HtmlFragment::operator+=(const HtmlFragment& other) {
    html_ += other.html_;
    return *this;
}

} // namespace plintha
