#pragma once

#include "core/channels/posting/TemplateEditorPlaceholder.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The text every post template setting starts from.
inline constexpr std::string_view defaultPostTemplate =
    "🎵 {{title}} by {{artist}}\n\n{{appleMusicURL}}\n\n#NowPlaying #Orvell";

// The post-template format: "{{" + a word of Unicode letters, marks, digits or connector
// punctuation + "}}" is a token, case-sensitive, without blanks and without an escape; all other
// text passes through. Pure functions, safe from any thread.
struct TemplateEditor {
    // The ids of the tokens that have no data, left to right, repeats kept: a token whose id is
    // not among `placeholders` and one whose placeholder has no value alike.
    static std::vector<std::string>
    unresolvedPlaceholderIDs(std::string_view postTemplate,
                             const std::vector<TemplateEditorPlaceholder>& placeholders);

    // The post text: each placeholder's token replaced by its value (the empty text without one) in
    // list order, so text an earlier value brings in is searched by the later ones; tokens of
    // unknown ids stay as written. Then runs of blanks and tabs become one blank, three or more
    // line feeds become two, and blanks, tabs and other space separators are trimmed at both ends,
    // line feeds not.
    static std::string render(std::string_view postTemplate,
                              const std::vector<TemplateEditorPlaceholder>& placeholders);
};

} // namespace orvell
