#pragma once

#include "core/channels/http/HttpRequestError.h"
#include "platform/http/HttpResponse.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Reading a service's JSON answers as strictly as a typed decoder: a required key that is missing
// or null, or any key present with a value of another type, fails the whole answer; keys nobody
// asked for are ignored.
namespace orvell {

class JSONShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool requiredBool(const nlohmann::json& object, std::string_view key);
std::string requiredString(const nlohmann::json& object, std::string_view key);
std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key);
// The array or object under `key`.
const nlohmann::json& requiredArray(const nlohmann::json& object, std::string_view key);
const nlohmann::json& requiredObject(const nlohmann::json& object, std::string_view key);
// Nothing when the key is missing or null.
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key);
const nlohmann::json* optionalObject(const nlohmann::json& object, std::string_view key);
const nlohmann::json* optionalArray(const nlohmann::json& object, std::string_view key);

// The response's body as JSON read by `decode`. An empty body, text that is not JSON or a
// JSONShapeError from `decode` throws HttpRequestError::decodingFailed, whatever the status.
template <class Result>
Result decodeJSONResponse(const platform::HttpResponse& response,
                          const std::function<Result(const nlohmann::json&)>& decode);

// Submissions read no body, but an empty one is only a valid answer under 204 or 205; otherwise it
// throws HttpRequestError::decodingFailed.
void requireBodyUnlessNoContent(const platform::HttpResponse& response);

// False for text holding a control character (a line break above all), which would end an HTTP
// header line early and let a credential forge headers of its own.
bool isSafeHeaderValue(std::string_view text);

namespace detail {
nlohmann::json parseJSONBody(const platform::HttpResponse& response);
} // namespace detail

template <class Result>
Result decodeJSONResponse(const platform::HttpResponse& response,
                          const std::function<Result(const nlohmann::json&)>& decode) {
    const auto json = detail::parseJSONBody(response);
    try {
        return decode(json);
    } catch (const JSONShapeError& error) {
        throw HttpRequestError::decodingFailed(response, error.what());
    }
}

} // namespace orvell
