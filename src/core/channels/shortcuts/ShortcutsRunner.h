#pragma once

#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// Runs one of the user's Shortcuts workflows through the Shortcuts tool (ShortcutsToolKey) with
// a JSON text as its input, handed over as a private temporary file that is removed when the run
// ends, whatever its outcome. Holds no state: runs may overlap, also of the same workflow.
namespace ShortcutsRunner {

inline constexpr std::string_view category = "ShortcutsRunner";

// Blocks until the workflow has finished; the name goes to the tool as it is, as one argument.
// Throws ShortcutsError: workflowNotFound when the tool cannot find the workflow, executionFailed
// when the input cannot be written, the tool cannot be started or the workflow fails. There is no
// time limit; a stop request kills the workflow and throws platform::CancellationError.
void run(const std::string& workflowName, const std::string& jsonInput, std::stop_token stop = {});

} // namespace ShortcutsRunner

} // namespace orvell
