#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace orvell {

// The statuses the tool ends with itself. Once a workflow has started, the tool is the workflow
// and ends with its status.
namespace shortcutsExitStatus {
inline constexpr int success = 0;
inline constexpr int usage = 64;
inline constexpr int refusedName = 65;
inline constexpr int notFound = 66;
inline constexpr int cannotReadFolder = 74;
inline constexpr int cannotRun = 126;
} // namespace shortcutsExitStatus

// The command lines of the tool, after the program name:
//
//     list                                  the workflow names, one a line, sorted
//     run NAME [--input-path PATH]          runs the workflow NAME with PATH as its argument
//
// A run replaces the calling process with the workflow (execv, never a shell), so this returns
// only when the command failed or for a listing.
int runShortcutsCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace orvell
