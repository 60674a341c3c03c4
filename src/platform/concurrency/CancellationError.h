#pragma once

#include <exception>

namespace platform {

// Thrown by interruptible waits once their stop token has been requested.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled"; }
};

} // namespace platform
