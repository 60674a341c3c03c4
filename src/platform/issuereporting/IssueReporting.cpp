/*
 * Passes each reported message to the one reporter installed for the process, or to standard error
 * while none is set, with a mutex guarding installation and lookup.
 */
#include "platform/issuereporting/IssueReporting.h"

#include <iostream>
#include <mutex>

namespace platform {

namespace {
std::mutex reporterMutex;
IssueReporter& currentReporter() {
    static IssueReporter reporter;
    return reporter;
}
} // namespace

void setIssueReporter(IssueReporter reporter) {
    std::lock_guard lock(reporterMutex);
    currentReporter() = std::move(reporter);
}

void reportIssue(std::string_view message) {
    IssueReporter reporter;
    {
        std::lock_guard lock(reporterMutex);
        reporter = currentReporter();
    }
    // Called on a copy after the lock is released, so a reporter may itself call reportIssue or
    // setIssueReporter without deadlocking.
    if (reporter) {
        reporter(message);
    } else {
        std::cerr << "Issue: " << message << '\n';
    }
}

} // namespace platform
