/*
 * Decides by name alone whether a field holds a secret, after reducing the name to lower-case
 * letters and digits.
 */
#include "platform/http/CredentialName.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace platform {

namespace {

// "API-Key", "api_key" and "apiKey" all read "apikey".
std::string normalizedName(std::string_view name) {
    std::string normalized;
    // unsigned char matters: isalnum and tolower are undefined for negative values other than EOF.
    for (const unsigned char c : name) {
        if (std::isalnum(c)) normalized += static_cast<char>(std::tolower(c));
    }
    return normalized;
}

} // namespace

bool isCredentialName(std::string_view name) {
    // These must match the whole name, since they also occur inside harmless words: "postcode" and
    // "author" do not count. The parts below match anywhere, so "access_token" does.
    static constexpr std::array<std::string_view, 5> exactNames{"sk", "sig", "apisig", "auth", "code"};
    static constexpr std::array<std::string_view, 9> nameParts{
        "token", "key", "secret", "password", "passwd", "session", "authorization", "cookie", "credential"};
    const auto normalized = normalizedName(name);
    return std::find(exactNames.begin(), exactNames.end(), normalized) != exactNames.end() ||
           std::any_of(nameParts.begin(), nameParts.end(),
                       [&](std::string_view part) { return normalized.find(part) != std::string::npos; });
}

} // namespace platform
