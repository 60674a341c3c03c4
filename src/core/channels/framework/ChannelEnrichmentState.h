#pragma once

namespace orvell {

// How far a track's enrichment by one channel type has got.
enum class ChannelEnrichmentState {
    notStarted,
    pending,
    inProgress,
    completed,
    failed,
};

} // namespace orvell
