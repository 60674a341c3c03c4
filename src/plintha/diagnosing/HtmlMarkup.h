#pragma once

#include "plintha/diagnosing/HtmlFragment.h"

#include <string>
#include <string_view>

namespace plintha {

// The report's own markup. Only the report code uses it: every text it wraps must already be
// escaped, which is why chapters get the builders of HtmlFragment instead.
class HtmlMarkup {
public:
    // <tag class="cssClass">escapedContent</tag>; no class attribute when cssClass is empty.
    static HtmlFragment element(std::string_view tag, std::string_view escapedContent,
                                std::string_view cssClass = {});

    static HtmlFragment fromEscaped(std::string escapedHtml) { return HtmlFragment(std::move(escapedHtml)); }
};

} // namespace plintha
