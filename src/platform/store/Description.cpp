/*
 * Turns a type's mangled name into readable text, or returns the raw name when demangling fails.
 */
#include "platform/store/Description.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace platform {

std::string typeName(std::type_index type) {
    int status = 0;
    // The demangler allocates with malloc, so the result is released with free.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

} // namespace platform
