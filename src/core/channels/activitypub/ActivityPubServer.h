#pragma once

#include <string>
#include <string_view>

namespace orvell {

// Reads what the user typed as an ActivityPub server: a handle ("@user@server", "user@server";
// the last "@" piece is the server, reached over https) or an address ("https://" put in front
// when it does not begin with "http"; any port, path or query kept). Blanks and tabs around it are
// ignored. Throws ActivityPubError invalidHandle (input with "@") or invalidServerURL, and
// insecureServerURL for a plain "http" address of another computer. Touches no network.
std::string parseServerInput(std::string_view input);

// The address of `path` (such as "/api/v1/apps") on the server at `serverURL`: its scheme, host,
// port and path, without query or fragment. Throws ActivityPubError invalidServerURL for text
// without an http(s) scheme and host, and insecureServerURL for "http" to a computer other than
// this one, which would carry the login and the token in the clear.
std::string activityPubEndpoint(std::string_view serverURL, std::string_view path);

} // namespace orvell
