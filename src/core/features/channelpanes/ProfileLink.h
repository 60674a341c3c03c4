#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvell {

// The address of an account's page on a service's web site: `prefix` (ending in "/") followed by
// the account name as one percent-encoded path segment, so a name with "/", "?", "#" or spaces
// cannot point the link anywhere else. Nothing for an empty name.
std::optional<std::string> profileLink(std::string_view prefix, std::string_view username);

} // namespace orvell
