#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvell {

// A feed item's description as HTML for the updater's window, read by the format the feed
// states: "markdown", "plain-text", or HTML (also when the feed states none, as feeds written
// for HTML descriptions do).
std::string releaseNotesHtml(std::string_view description, const std::optional<std::string>& format);

} // namespace orvell
