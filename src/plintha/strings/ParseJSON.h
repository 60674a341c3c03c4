#pragma once

#include "plintha/strings/StringError.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <string_view>
#include <variant>

namespace plintha {

namespace detail {
void logJSONDecodingFailure(std::string_view description);
} // namespace detail

// The text read as JSON into a T (through its from_json). A failure is logged to the system log
// and comes back as StringError::Case::unableToDecodeJSON; the underlying error stays in the log.
template <class T>
std::variant<T, StringError> parseJSON(std::string_view text) {
    try {
        return nlohmann::json::parse(text).get<T>();
    } catch (const std::exception& error) {
        detail::logJSONDecodingFailure(error.what());
        return StringError(StringError::Case::unableToDecodeJSON);
    }
}

} // namespace plintha
