#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <map>
#include <string>

namespace plintha {

// What an error report carries besides the error: the failed operation under "operation" and
// identifiers where they help, e.g. "listenID".
using ErrorMetadata = std::map<std::string, nlohmann::json>;

// Takes errors that cannot be handled where they happen.
class ErrorHandler {
public:
    virtual ~ErrorHandler() = default;

    virtual void handle(const std::exception& error, const ErrorMetadata& metadata) = 0;
};

} // namespace plintha
