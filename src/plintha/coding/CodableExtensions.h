#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace plintha {

enum class JSONOutputFormatting { compact, prettyPrinted };

// Turns JSON values into text in the encoder's formatting. Text that is not valid UTF-8 cannot be
// encoded and throws nlohmann::json::type_error.
struct JSONEncoder {
    JSONOutputFormatting outputFormatting = JSONOutputFormatting::compact;

    std::string encode(const nlohmann::json& value) const;
};

namespace detail {
void logJSONEncodingFailure(std::string_view description);
} // namespace detail

// The JSON text of `value` (through its to_json), or nothing when it cannot be encoded; the
// failure goes to the system log. A formatting given here stays set on `encoder`.
template <class T>
std::optional<std::string> toJSON(const T& value, JSONEncoder& encoder,
                                  std::optional<JSONOutputFormatting> outputFormatting = std::nullopt) {
    if (outputFormatting) encoder.outputFormatting = *outputFormatting;
    try {
        return encoder.encode(nlohmann::json(value));
    } catch (const std::exception& error) {
        detail::logJSONEncodingFailure(error.what());
        return std::nullopt;
    }
}

} // namespace plintha
