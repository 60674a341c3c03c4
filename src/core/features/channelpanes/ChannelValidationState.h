#pragma once

#include <string>
#include <variant>

namespace orvell {

// Where a pane's credential check or connection test stands.
struct ValidationIdle {
    friend bool operator==(const ValidationIdle&, const ValidationIdle&) = default;
};
struct ValidationRunning {
    friend bool operator==(const ValidationRunning&, const ValidationRunning&) = default;
};
struct ValidationSucceeded {
    friend bool operator==(const ValidationSucceeded&, const ValidationSucceeded&) = default;
};
// `message` is shown to the user as it is.
struct ValidationFailed {
    std::string message;
    friend bool operator==(const ValidationFailed&, const ValidationFailed&) = default;
};
using ChannelValidationState =
    std::variant<ValidationFailed, ValidationIdle, ValidationRunning, ValidationSucceeded>;

} // namespace orvell
