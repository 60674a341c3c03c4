/*
 * Appends the encoded name to the prefix, which must already end in a slash as none is added.
 */
#include "core/features/channelpanes/ProfileLink.h"

#include "platform/http/HttpUrl.h"

namespace orvell {

std::optional<std::string> profileLink(std::string_view prefix, std::string_view username) {
    if (username.empty()) return std::nullopt;
    return std::string(prefix) + platform::HttpUrl::percentEncode(username);
}

} // namespace orvell
