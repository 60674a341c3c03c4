#pragma once

#include "core/database/ListenEvent.h"
#include "core/database/TrackWithContext.h"
#include "core/database/TrackWithEnrichments.h"
#include "platform/database/Database.h"
#include "platform/foundation/UUID.h"

#include <optional>
#include <vector>

namespace orvell {

// Assembles the context of each listen, in the listens' order, with a fixed number of queries
// whatever the number of listens (tracks, enrichments, sentiments, publications, outbox entries).
// A listen whose track row is missing yields nothing. Run it inside one read access so that every
// query sees the same state.
std::vector<TrackWithContext> buildTrackContexts(platform::Database& database,
                                                 const std::vector<ListenEvent>& listens);

// The track with its enrichments and like; nullopt when no track has the identifier.
std::optional<TrackWithEnrichments> fetchTrackWithEnrichments(platform::Database& database,
                                                              const platform::UUID& trackID);

} // namespace orvell
