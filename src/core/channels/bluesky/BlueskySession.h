#pragma once

#include <string>

namespace orvell {

// What a sign-in gives: the session's tokens, the account, and the personal data server (PDS)
// that holds it.
struct BlueskySession {
    std::string accessToken;
    std::string refreshToken;
    std::string handle;
    std::string did;
    std::string serviceURL;

    friend bool operator==(const BlueskySession&, const BlueskySession&) = default;
};

// A session the PDS has just confirmed, with the access token it accepted (possibly renewed).
struct ValidatedBlueskySession {
    std::string handle;
    std::string did;
    std::string serviceURL;
    std::string accessToken;

    friend bool operator==(const ValidatedBlueskySession&, const ValidatedBlueskySession&) = default;
};

} // namespace orvell
