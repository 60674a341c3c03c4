/*
 * Reads typed fields from a JSON answer and turns missing or mistyped ones into exceptions. field
 * does the lookup, required adds the check for presence, and the public readers add the type
 * check. These throw JSONShapeError, which knows nothing of the response, whereas parseJSONBody
 * and requireBodyUnlessNoContent have the response at hand and throw HttpRequestError with it.
 */
#include "core/channels/http/ResponseDecoding.h"

#include <algorithm>
#include <limits>

namespace orvell {

namespace {

// A missing key and a null value both give nullptr, so callers need not tell them apart; a value
// that is no object at all throws, even for an optional key. The pointer refers into `object` and
// lasts no longer than it.
const nlohmann::json* field(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) throw JSONShapeError("expected an object holding \"" + std::string(key) + "\"");
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const nlohmann::json& required(const nlohmann::json& object, std::string_view key) {
    const auto* value = field(object, key);
    if (value == nullptr) throw JSONShapeError("key \"" + std::string(key) + "\" is missing");
    return *value;
}

// Does not return, so callers can read the value straight after their check.
[[noreturn]] void wrongType(std::string_view key, std::string_view expected) {
    throw JSONShapeError("key \"" + std::string(key) + "\" is not " + std::string(expected));
}

} // namespace

bool requiredBool(const nlohmann::json& object, std::string_view key) {
    const auto& value = required(object, key);
    if (!value.is_boolean()) wrongType(key, "a boolean");
    return value.get<bool>();
}

std::string requiredString(const nlohmann::json& object, std::string_view key) {
    const auto& value = required(object, key);
    if (!value.is_string()) wrongType(key, "a string");
    return value.get<std::string>();
}

std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key) {
    const auto& value = required(object, key);
    // The parser stores non-negative integers as unsigned, so they are handled here first:
    // is_number_integer() is true for them too, and an unchecked conversion would turn
    // 18446744073709551615 into -1.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            wrongType(key, "an integer in range");
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (!value.is_number_integer()) wrongType(key, "an integer");
    return value.get<std::int64_t>();
}

// The reference points into `object`, which must outlive it.
const nlohmann::json& requiredArray(const nlohmann::json& object, std::string_view key) {
    const auto& value = required(object, key);
    if (!value.is_array()) wrongType(key, "an array");
    return value;
}

const nlohmann::json& requiredObject(const nlohmann::json& object, std::string_view key) {
    const auto& value = required(object, key);
    if (!value.is_object()) wrongType(key, "an object");
    return value;
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key) {
    // Checks presence first, then leaves type and range to requiredInteger, so both readers accept
    // the same numbers.
    if (field(object, key) == nullptr) return std::nullopt;
    return requiredInteger(object, key);
}

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key) {
    const auto* value = field(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) wrongType(key, "a string");
    return value->get<std::string>();
}

const nlohmann::json* optionalObject(const nlohmann::json& object, std::string_view key) {
    const auto* value = field(object, key);
    if (value != nullptr && !value->is_object()) wrongType(key, "an object");
    return value;
}

const nlohmann::json* optionalArray(const nlohmann::json& object, std::string_view key) {
    const auto* value = field(object, key);
    if (value != nullptr && !value->is_array()) wrongType(key, "an array");
    return value;
}

void requireBodyUnlessNoContent(const platform::HttpResponse& response) {
    if (response.body.empty() && response.status != 204 && response.status != 205) {
        throw HttpRequestError::decodingFailed(response, "the body is empty");
    }
}

bool isSafeHeaderValue(std::string_view text) {
    // unsigned char matters: where plain char is signed, UTF-8 bytes from 0x80 up would be
    // negative and count as below 0x20. Tab is refused as well.
    return std::ranges::none_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

namespace detail {

nlohmann::json parseJSONBody(const platform::HttpResponse& response) {
    if (response.body.empty()) throw HttpRequestError::decodingFailed(response, "the body is empty");
    // With exceptions off, a syntax error yields a discarded value, which can then be reported
    // together with the response.
    auto json = nlohmann::json::parse(response.body, nullptr, false);
    if (json.is_discarded()) throw HttpRequestError::decodingFailed(response, "the body is not JSON");
    return json;
}

} // namespace detail

} // namespace orvell
