#pragma once

#include "platform/foundation/UUID.h"

#include <functional>

namespace orvell {

// Where a newly saved track joins the queue of the catalogue baseline enrichment.
enum class MusicKitBaselineEnrichmentPriority {
    // At the front: a track the user has just heard.
    high,
    normal,
};

// The face of the process-wide baseline enrichment queue. Neither operation fails; callable from
// any thread.
struct MusicKitBaselineEnrichmentClient {
    using Enqueue =
        std::function<void(const platform::UUID& trackID, MusicKitBaselineEnrichmentPriority priority)>;
    using StartProcessing = std::function<void()>;

    // A track that is queued or being processed already is left where it is.
    Enqueue enqueue;
    // Starts working the queue unless that is under way.
    StartProcessing startProcessingIfNeeded;
};

// Live: the application sets one over its baseline queue at start-up; without it both operations
// do nothing, so a recognised track stays untried and joins the backlog of the queue's next start.
// Test: each operation reports "MusicKitBaselineEnrichmentClient.<operation>" and returns.
struct MusicKitBaselineEnrichmentClientKey {
    using Value = MusicKitBaselineEnrichmentClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
