/*
 * Chooses between a configured and a public service address, and prepares addresses for appending
 * paths.
 */
#include "core/database/ServiceOrigin.h"

#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/strings/StringExtensions.h"

namespace orvell {

std::string serviceOrigin(std::string_view key, std::string_view publicOrigin) {
    const auto configured = platform::dependency<platform::UserDefaultsKey>()->stringValue(key);
    // A blank setting counts as absent; any other text is returned unchanged, trailing slashes
    // included.
    if (configured && !plintha::isBlank(*configured)) return *configured;
    return std::string(publicOrigin);
}

std::string trimmingTrailingSlashes(std::string url) {
    // Removes every slash at the end: "a//" becomes "a".
    while (url.ends_with('/'))
        url.pop_back();
    return url;
}

std::string listenBrainzWebsiteOrigin() {
    return serviceOrigin("listenBrainzWebsiteOrigin", "https://listenbrainz.org");
}

} // namespace orvell
