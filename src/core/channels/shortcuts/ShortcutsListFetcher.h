#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Lists the user's Shortcuts workflows through the Shortcuts tool (ShortcutsToolKey), for the
// workflow pickers.
namespace ShortcutsListFetcher {

inline constexpr std::string_view category = "ShortcutsListFetcher";

// The names, trimmed of blanks and tabs, without empty ones, sorted by code point of their
// canonical composition; duplicates stay. Throws ShortcutsError listFailed when the tool fails,
// and std::system_error unchanged when it cannot be started.
std::vector<std::string> fetchWorkflowNames();

// The names in the tool's listing `output`, as fetchWorkflowNames returns them.
std::vector<std::string> workflowNames(const std::string& output);

} // namespace ShortcutsListFetcher

} // namespace orvell
