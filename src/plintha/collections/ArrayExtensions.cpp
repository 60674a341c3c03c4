#include "plintha/collections/ArrayExtensions.h"

namespace plintha {

std::string joinedByNewlines(const std::vector<std::string>& texts) {
    std::string joined;
    for (const auto& text : texts) {
        if (&text != &texts.front()) joined += '\n';
        joined += text;
    }
    return joined;
}

std::vector<std::string> rebuiltByNewlines(const std::vector<std::string>& texts) {
    std::string joined;
    for (const auto& text : texts)
        joined += text;

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < joined.size()) {
        // The first character never closes its line; a line break cannot occur inside a UTF-8
        // sequence, so searching from the next byte is enough.
        const auto lineBreak = joined.find('\n', start + 1);
        const auto end = lineBreak == std::string::npos ? joined.size() : lineBreak + 1;
        lines.push_back(joined.substr(start, end - start));
        start = end;
    }
    return lines;
}

} // namespace plintha
