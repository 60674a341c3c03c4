#pragma once

#include <string>

namespace orvell {

// A browser login that has registered the application on a server and waits for the user to
// approve it. Held by the login that started it, in memory only: the server is the one the user
// typed for this login, whatever the keychain holds.
struct ActivityPubPendingLogin {
    std::string serverURL{};
    // The application's registration on that server.
    std::string clientID{};
    std::string clientSecret{};
    std::string redirectURI{};
    // Random, sent with the authorization request; the server hands it back with the callback,
    // which shows that the callback answers this login.
    std::string state{};
    // The server's page on which the user approves the login.
    std::string authorizationURL{};

    friend bool operator==(const ActivityPubPendingLogin&, const ActivityPubPendingLogin&) = default;
};

} // namespace orvell
