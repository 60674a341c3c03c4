#include "core/lifecycle/OAuthCallbackClient.h"

#include "platform/dependencies/Unimplemented.h"
#include "plintha/diagnosing/Log.h"

namespace orvell {

namespace {
constexpr std::string_view category = "OAuthRouter";
} // namespace

OAuthCallbackClient OAuthCallbackClientKey::liveValue() {
    return {
        .spotify =
            [](const std::string&) {
                plintha::logWarning(category, "Spotify login callback ignored: the Spotify channel is not "
                                              "available yet");
            },
    };
}

OAuthCallbackClient OAuthCallbackClientKey::testValue() {
    using platform::unimplemented;
    return {.spotify = unimplemented<void(const std::string&)>("OAuthCallbackClient.spotify")};
}

} // namespace orvell
