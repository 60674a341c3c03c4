#pragma once

#include "platform/http/HttpRequest.h"

#include <string>
#include <vector>

namespace orvell {

// The secrets a request carries, in every form a server might echo them: the Authorization and
// other credential headers (with and without their scheme word), the password of the URL, and
// the values of credential parameters (tokens, keys, session keys, secrets, passwords,
// signatures, authorisation codes) in the query, a form body or a JSON body, both as sent and
// decoded. Longest first, so that a secret holding another is hidden whole.
std::vector<std::string> requestCredentials(const platform::HttpRequest& request);

// `text` with every occurrence of each credential replaced by "[redacted]".
std::string withoutCredentials(std::string text, const std::vector<std::string>& credentials);

} // namespace orvell
