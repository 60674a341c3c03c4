#pragma once

#include <optional>
#include <string>

namespace orvell {

// One token a post template may use, "{{id}}", with the text that replaces it.
struct TemplateEditorPlaceholder {
    // The word inside the braces, such as "title".
    std::string id{};
    // The localised label editors and menus show.
    std::string displayName{};
    // Nothing when the listen has no data for it.
    std::optional<std::string> value{};

    friend bool operator==(const TemplateEditorPlaceholder&, const TemplateEditorPlaceholder&) = default;
};

} // namespace orvell
