#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Building the parts of a URL from outside text.
struct HttpUrl {
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    // Every byte but the unreserved characters (letters, digits, "-", ".", "_", "~") becomes
    // %XX, so the result is safe as one path segment, query name or query value.
    static std::string percentEncode(std::string_view text);
    // %XX as its byte; a malformed escape stays as written.
    static std::string percentDecode(std::string_view text);

    // "name=value&name=value" in the given order; the form of both a query string and an
    // application/x-www-form-urlencoded body.
    static std::string formEncode(const Parameters& parameters);
};

} // namespace platform
