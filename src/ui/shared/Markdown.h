#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace plintha {

// GitHub-flavoured Markdown (tables, strikethrough, autolinks, task lists) as an HTML fragment.
// Raw HTML in the text is left out and unsafe link schemes are dropped, so a text from outside
// cannot bring markup of its own.
class Markdown {
public:
    // Given a link or image target as written, the target to use.
    using Resolver = std::function<std::string(std::string_view target)>;

    Markdown() = delete;

    static std::string html(std::string_view markdown, const Resolver& resolveLink = {},
                            const Resolver& resolveImage = {});

    // Plain CommonMark, without GitHub's syntax extensions, made safe in the same way.
    static std::string commonMarkHtml(std::string_view markdown);
};

} // namespace plintha
