#pragma once

#include <string_view>

namespace platform {

// Whether a header, query parameter or body field of this name carries a secret: tokens, keys,
// session keys, secrets, passwords, signatures, cookies and authorisation codes, however the name
// is cased or punctuated ("API-Key", "api_key" and "apiKey" alike).
bool isCredentialName(std::string_view name);

} // namespace platform
