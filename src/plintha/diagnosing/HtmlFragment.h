#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plintha {

// Text with "&", "<", ">", '"' and "'" as character references, safe inside element content and
// quoted attribute values.
std::string escapeHtml(std::string_view text);

// A piece of a diagnostics report's HTML. Fragments are made only from escaped text and the
// builders below, so whatever a chapter puts into one cannot change the rest of the report.
class HtmlFragment {
public:
    using Rows = std::vector<std::vector<std::string>>;
    using KeyValues = std::vector<std::pair<std::string, std::string>>;

    HtmlFragment() = default;

    // One paragraph of text.
    static HtmlFragment paragraph(std::string_view text);

    // A two-column table of names and values.
    static HtmlFragment keyValueTable(const KeyValues& rows);

    // A table with a header row; rows shorter than the header leave their last cells empty.
    static HtmlFragment table(const std::vector<std::string>& headers, const Rows& rows);

    HtmlFragment& operator+=(const HtmlFragment& other);

    const std::string& html() const { return html_; }

private:
    friend class HtmlMarkup;

    explicit HtmlFragment(std::string html) : html_(std::move(html)) {}

    std::string html_;
};

} // namespace plintha
