/*
 * Derives a service's page, an album title and a ListenBrainz recording address from a track's
 * enrichments. Each function looks for one channel type in the map and never considers the entry's
 * status. Only the recording address is assembled here, so its identifier is checked character by
 * character before it is joined to the site's origin.
 */
#include "core/database/TrackWithEnrichments.h"

#include "core/database/ServiceOrigin.h"

#include <cctype>
#include <string_view>

namespace orvell {

namespace {

// The cast is needed because a plain char may be negative, and std::isxdigit has undefined
// behaviour for negative values other than EOF.
bool isHexDigit(char character) {
    return std::isxdigit(static_cast<unsigned char>(character)) != 0;
}

// The identifier goes into the address unescaped, so it must consist of characters that a URL
// path, query or fragment may hold as they are: every "%" starts an escape, and one "#" at most
// begins the fragment.
bool isValidURLText(std::string_view text) {
    constexpr std::string_view allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                         "-._~:/?#@!$&'()*+,;=";
    bool inFragment = false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        if (character == '%') {
            // The length test comes first so that the digits are read only if they exist. In
            // "100%" the sign is at index 3 of 4 characters, and 3 + 2 >= 4 rejects it; in
            // "a%2Fb", 1 + 2 is below 5 and both digits are examined.
            if (index + 2 >= text.size() || !isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2])) {
                return false;
            }
            // Skips the two digits; the loop's own increment then skips past the escape.
            index += 2;
        } else if (character == '#') {
            if (inFragment) return false;
            inFragment = true;
        } else if (allowed.find(character) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> enrichmentPage(const EnrichmentsByType& enrichments, ChannelType type) {
    const auto found = enrichments.find(type);
    return found == enrichments.end() ? std::nullopt : found->second.url;
}

std::optional<std::string> albumTitle(const Track& track, const EnrichmentsByType& enrichments) {
    // Tests presence, not content: a title that is present but empty still wins over the Last.fm
    // one.
    if (track.albumTitle) return track.albumTitle;
    const auto lastfm = enrichments.find(ChannelType::lastfm);
    return lastfm == enrichments.end() ? std::nullopt : lastfm->second.albumTitle;
}

std::optional<std::string> listenBrainzRecordingURL(const EnrichmentsByType& enrichments) {
    const auto found = enrichments.find(ChannelType::listenbrainz);
    if (found == enrichments.end() || !found->second.externalID) return std::nullopt;
    const std::string& externalID = *found->second.externalID;
    if (!isValidURLText(externalID)) return std::nullopt;
    return listenBrainzWebsiteOrigin() + "/recording/" + externalID;
}

} // namespace orvell
