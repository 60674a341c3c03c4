/*
 * Gives the thrown error and the reported issue the same text for an operation.
 */
#include "platform/dependencies/Unimplemented.h"

#include "platform/issuereporting/IssueReporting.h"

namespace platform {

// The base is initialised first, so it reads `name` before the member moves it away.
UnimplementedError::UnimplementedError(std::string name)
    : std::logic_error("Unimplemented: " + name), name_(std::move(name)) {}

void reportUnimplemented(const std::string& name) {
    reportIssue("Unimplemented: " + name);
}

} // namespace platform
