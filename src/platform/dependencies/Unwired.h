#pragma once

#include "platform/dependencies/Unimplemented.h"
#include "platform/issuereporting/IssueReporting.h"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

namespace detail {
template <class Signature>
struct Unwired;

template <class Result, class... Arguments>
struct Unwired<Result(Arguments...)> {
    static std::function<Result(Arguments...)> make(std::string name, Result placeholder) {
        return [message = std::move(name) + " has no live value",
                placeholder = std::move(placeholder)](Arguments...) -> Result {
            reportIssue(message);
            return placeholder;
        };
    }
};

template <class... Arguments>
struct Unwired<void(Arguments...)> {
    static std::function<void(Arguments...)> make(std::string name) {
        return [message = std::move(name) + " has no live value"](Arguments...) { reportIssue(message); };
    }
};
} // namespace detail

// The live default of an operation whose live value the program sets at start-up (a Qt-backed
// desktop service, say): until it does, a call reports "<name> has no live value" and answers an
// empty result, so a missing wiring shows without stopping the program.
//
//     .openFolder = platform::unwired<bool(const path&)>("DiagnosticsSharing.openFolder", false),
template <class Signature>
std::function<Signature> unwired(std::string name) {
    using Result = typename detail::ResultOf<Signature>::Type;
    if constexpr (std::is_void_v<Result>) {
        return detail::Unwired<Signature>::make(std::move(name));
    } else {
        return detail::Unwired<Signature>::make(std::move(name), Result{});
    }
}

// The same, answering `placeholder`.
template <class Signature>
std::function<Signature> unwired(std::string name, typename detail::ResultOf<Signature>::Type placeholder) {
    return detail::Unwired<Signature>::make(std::move(name), std::move(placeholder));
}

} // namespace platform
