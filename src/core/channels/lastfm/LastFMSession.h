#pragma once

#include <string>

namespace orvell {

// A Last.fm session: the key that signs the user's calls and the account it belongs to.
struct LastFMSession {
    std::string key;
    std::string username;

    friend bool operator==(const LastFMSession&, const LastFMSession&) = default;
};

} // namespace orvell
