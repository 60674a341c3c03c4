#pragma once

#include <optional>
#include <string>

namespace orvell {

// Implemented by the Shortcuts channel's errors: a workflow that no longer exists fails the entry
// at once, since retrying cannot help, and the user is told.
class WorkflowNotFoundError {
public:
    virtual ~WorkflowNotFoundError() = default;

    // The name of the missing automatic workflow; nothing for every other case.
    virtual std::optional<std::string> missingWorkflowName() const = 0;
};

} // namespace orvell
