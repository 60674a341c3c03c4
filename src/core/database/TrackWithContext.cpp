/*
 * Answers questions about one listen by scanning its publications and outbox entries from the
 * front, in the order the vectors hold them.
 */
#include "core/database/TrackWithContext.h"

#include <algorithm>

namespace orvell {

namespace {

// Returns a copy, so the result stays usable after the vector changes, and editing it does not
// alter the context. An empty vector gives nullopt.
template <typename Entry, typename Predicate>
std::optional<Entry> firstMatch(const std::vector<Entry>& entries, Predicate predicate) {
    const auto found = std::find_if(entries.begin(), entries.end(), predicate);
    if (found == entries.end()) return std::nullopt;
    return *found;
}

} // namespace

// Completed and failed entries do not count, so {completed, failed} gives false and {completed,
// inFlight} gives true. Without entries the answer is false.
bool TrackWithContext::hasPendingOutbox() const {
    return std::any_of(outboxEntries.begin(), outboxEntries.end(), [](const ChannelOutbox& entry) {
        return entry.status == OutboxStatus::pending || entry.status == OutboxStatus::inFlight;
    });
}

std::optional<ChannelPublication> TrackWithContext::publication(const ChannelInstanceID& instanceID) const {
    return firstMatch(publications,
                      [&](const ChannelPublication& entry) { return entry.channelID == instanceID; });
}

std::optional<ChannelOutbox> TrackWithContext::outboxEntry(const ChannelInstanceID& instanceID) const {
    return firstMatch(outboxEntries,
                      [&](const ChannelOutbox& entry) { return entry.channelID == instanceID; });
}

std::optional<ChannelPublication> TrackWithContext::publicationForType(ChannelType type) const {
    return firstMatch(publications,
                      [&](const ChannelPublication& entry) { return entry.channelID.channelType() == type; });
}

} // namespace orvell
