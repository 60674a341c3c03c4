#include "core/lifecycle/OAuthCallbackClient.h"

#include "platform/dependencies/Unimplemented.h"
#include "plintha/diagnosing/Log.h"

namespace orvell {

namespace {
constexpr std::string_view category = "OAuthRouter";
} // namespace

OAuthCallbackClient OAuthCallbackClientKey::liveValue() {
    return {
        .activityPub =
            [](const std::string&) {
                plintha::logWarning(category,
                                    "ActivityPub login callback ignored: the ActivityPub channel is not "
                                    "available yet");
            },
        .spotify =
            [](const std::string&) {
                plintha::logWarning(category, "Spotify login callback ignored: the Spotify channel is not "
                                              "available yet");
            },
    };
}

OAuthCallbackClient OAuthCallbackClientKey::testValue() {
    using platform::unimplemented;
    return {.activityPub = unimplemented<void(const std::string&)>("OAuthCallbackClient.activityPub"),
            .spotify = unimplemented<void(const std::string&)>("OAuthCallbackClient.spotify")};
}

} // namespace orvell
