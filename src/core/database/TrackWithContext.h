#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/ChannelPublication.h"
#include "core/database/ChannelType.h"
#include "core/database/ListenEvent.h"
#include "core/database/Track.h"
#include "core/database/TrackSentiment.h"
#include "core/database/TrackWithEnrichments.h"
#include "platform/foundation/UUID.h"

#include <optional>
#include <string>
#include <vector>

namespace orvell {

// One listen with everything known about it, as channels, menus, notifications and export files
// read it. Assembled from the database, never stored. The order of `publications` and
// `outboxEntries` is whatever the assembler gave; the lookups take the first match.
struct TrackWithContext {
    Track track{};
    ListenEvent listen{};
    EnrichmentsByType enrichments{};
    std::optional<TrackSentiment> sentiment{};
    std::vector<ChannelPublication> publications{};
    std::vector<ChannelOutbox> outboxEntries{};

    // Two contexts of the same listen share their identity even when they differ otherwise.
    const platform::UUID& id() const { return listen.id; }

    bool isLiked() const { return sentiment.has_value(); }
    // Whether an entry still waits or is being published.
    bool hasPendingOutbox() const;
    std::optional<ChannelPublication> publication(const ChannelInstanceID& instanceID) const;
    std::optional<ChannelOutbox> outboxEntry(const ChannelInstanceID& instanceID) const;
    // The first publication to any instance of `type`; one whose identifier names no type is
    // passed over.
    std::optional<ChannelPublication> publicationForType(ChannelType type) const;
    std::optional<std::string> listenBrainzRecordingURL() const {
        return orvell::listenBrainzRecordingURL(enrichments);
    }

    friend bool operator==(const TrackWithContext&, const TrackWithContext&) = default;
};

} // namespace orvell
