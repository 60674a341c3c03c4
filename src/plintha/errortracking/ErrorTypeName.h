#pragma once

#include <exception>
#include <string>

namespace plintha {

// The dynamic type of an error, demangled, e.g. "std::runtime_error".
std::string errorTypeName(const std::exception& error);

} // namespace plintha
