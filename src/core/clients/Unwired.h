#pragma once

#include "platform/issuereporting/IssueReporting.h"

#include <functional>
#include <string>
#include <utility>

namespace orvell {

// The live value of a client whose service the application hands in at start-up: until it does,
// each call reports "<name> has no live value" and answers `placeholder`, so a missing wiring
// shows without stopping the program.
template <class Result, class... Arguments>
std::function<Result(Arguments...)> unwired(std::string name, Result placeholder) {
    return [name = std::move(name), placeholder = std::move(placeholder)](Arguments...) -> Result {
        platform::reportIssue(name + " has no live value");
        return placeholder;
    };
}

template <class... Arguments>
std::function<void(Arguments...)> unwired(std::string name) {
    return [name = std::move(name)](Arguments...) { platform::reportIssue(name + " has no live value"); };
}

} // namespace orvell
