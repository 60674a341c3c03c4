#pragma once

#include "core/channels/activitypub/ActivityPubPostVisibility.h"

#include <stdexcept>
#include <stop_token>
#include <string>

namespace orvell {

// No ActivityPub account to post with: its token or server is missing, or the server is no URL.
class ManualPostSubmissionError : public std::runtime_error {
public:
    // The text is the same in every language.
    ManualPostSubmissionError() : std::runtime_error("Not connected to any server") {}
};

// Sends a post the user wrote by hand, already rendered and checked, to the connected account.
// Keeps nothing, stores no publication and logs nothing; the clients' failures reach the caller
// unchanged. Each call reads its clients from the dependencies in force at the call; callable from
// any thread.
struct ManualPostSubmission {
    // The new status's identifier. Throws ManualPostSubmissionError before any request when the
    // ActivityPub keychain has no token or no server, or the server is no URL.
    static std::string postToActivityPub(const std::string& text, ActivityPubPostVisibility visibility,
                                         std::stop_token stop);
    // The new post's URI.
    static std::string postToBluesky(const std::string& text, std::stop_token stop);
};

} // namespace orvell
