/*
 * Turns a description into HTML by its stated format, compared without regard to case: Markdown is
 * converted, plain text is escaped, and anything else is returned unchanged.
 */
#include "ui/updates/ReleaseNotesHtml.h"

#include "ui/shared/Markdown.h"

#include <algorithm>
#include <cctype>

namespace orvell {
namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    // Read as unsigned char because std::tolower is undefined for most negative values, which
    // bytes above 127 become in a signed char.
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

std::string escaped(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace

std::string releaseNotesHtml(std::string_view description, const std::optional<std::string>& format) {
    const auto name = format ? lowercased(*format) : std::string();
    if (name == "markdown") return plintha::Markdown::html(description);
    // pre-wrap keeps the line breaks and runs of spaces that HTML would otherwise collapse.
    if (name == "plain-text") return "<p style=\"white-space: pre-wrap\">" + escaped(description) + "</p>";
    return std::string(description);
}

} // namespace orvell
