#pragma once

#include <exception>
#include <string>

namespace plintha {

// The dynamic type of an error, demangled, e.g. "std::runtime_error".
std::string errorTypeName(const std::exception& error);

// The description of whatever `failure` holds: what() of an exception, "Unknown error" for
// anything else.
std::string errorDescription(const std::exception_ptr& failure);

} // namespace plintha
