#pragma once

#include "plintha/coding/JSONDecoderCustomError.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <string>

namespace plintha {

namespace detail {
// The bytes of the resource file `file` (a plain file name with its extension) in `directory`.
std::string readResource(const std::filesystem::path& directory, const std::string& file);
} // namespace detail

// The JSON resource file `file` of `resourceDirectory` read as a T. Throws JSONDecoderCustomError
// only; the underlying error is dropped.
template <class T>
T decodeResource(const std::filesystem::path& resourceDirectory, const std::string& file) {
    const auto bytes = detail::readResource(resourceDirectory, file);
    try {
        return nlohmann::json::parse(bytes).get<T>();
    } catch (const std::exception&) {
        throw JSONDecoderCustomError(JSONDecoderCustomError::Case::unableToDecodeJSONFile, file);
    }
}

} // namespace plintha
