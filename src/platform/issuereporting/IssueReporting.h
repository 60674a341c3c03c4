#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Where runtime warnings and calls of unimplemented test values go. Tests install a reporter
// that fails the running test; the default writes to standard error.
using IssueReporter = std::function<void(std::string_view message)>;

void setIssueReporter(IssueReporter reporter);
void reportIssue(std::string_view message);

} // namespace platform
