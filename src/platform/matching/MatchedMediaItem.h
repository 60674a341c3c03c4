#pragma once

#include "platform/matching/CatalogItem.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// One catalogue entry as a match reports it. Identity fields may be missing, as in any matcher's
// result, so that consumers handle sparse items.
struct MatchedMediaItem {
    std::optional<std::string> shazamID;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    MediaItemDetails details;
    // 0…1, at least 0.5 for a match; see MatchEvidence::confidence.
    float confidence = 0;
    // Seconds into the recording at which the matched audio begins.
    double matchOffset = 0;

    static MatchedMediaItem from(const CatalogItem& item, float confidence, double matchOffset);

    friend bool operator==(const MatchedMediaItem&, const MatchedMediaItem&) = default;
};

// A successful match: the matching items, best first.
struct Match {
    std::vector<MatchedMediaItem> mediaItems;
};

} // namespace platform
