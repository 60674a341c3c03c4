#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <string_view>

namespace plintha {

// The value under `key` of a JSON object read as a T, or `defaultValue` when the key is missing,
// the value is null or does not read as a T. Never throws, so one odd field does not sink the
// whole decoding.
template <class T>
T decode(const nlohmann::json& container, std::string_view key, T defaultValue) {
    if (!container.is_object()) return defaultValue;
    const auto found = container.find(key);
    if (found == container.end() || found->is_null()) return defaultValue;
    try {
        return found->template get<T>();
    } catch (const std::exception&) {
        return defaultValue;
    }
}

} // namespace plintha
