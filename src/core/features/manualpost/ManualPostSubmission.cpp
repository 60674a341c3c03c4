/*
 * Hands finished post text to the ActivityPub or Bluesky client. The ActivityPub path first reads
 * the token and server from the keychain and throws before sending if either can't be used; the
 * Bluesky path goes straight to its client. Both return the string the client gives back.
 */
#include "core/features/manualpost/ManualPostSubmission.h"

#include "core/channels/activitypub/ActivityPubClient.h"
#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/bluesky/BlueskyClient.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "plintha/urls/URLComponents.h"

#include <utility>

namespace orvell {

std::string ManualPostSubmission::postToActivityPub(const std::string& text,
                                                    ActivityPubPostVisibility visibility,
                                                    std::stop_token stop) {
    const auto keychain = platform::dependency<ActivityPubKeychainClientKey>();
    const auto accessToken = keychain.accessToken();
    // Only an absent token stops the post; a stored empty one is passed on.
    if (!accessToken) throw ManualPostSubmissionError();
    const auto serverURL = keychain.serverURL();
    // Parsing is only a check: the client gets the stored string unchanged.
    if (!serverURL || !plintha::URLComponents::parse(*serverURL)) throw ManualPostSubmissionError();
    // Each press of Post is a post of its own: a key of its own keeps a retried request from
    // posting it twice.
    const auto idempotencyKey = platform::dependency<platform::UUIDGeneratorKey>().generate().toString();
    return platform::dependency<ActivityPubClientKey>().publishPost(
        *serverURL, *accessToken, text, visibility, idempotencyKey, std::move(stop));
}

std::string ManualPostSubmission::postToBluesky(const std::string& text, std::stop_token stop) {
    return platform::dependency<BlueskyClientKey>().createPost(text, std::move(stop));
}

} // namespace orvell
