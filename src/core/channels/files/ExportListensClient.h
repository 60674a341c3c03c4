#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/TrackWithContext.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// The listens the Files channel exports, read from the history database. Each operation is one
// read access and throws the database's errors unchanged.
struct ExportListensClient {
    // The month text (ExportMonth) of every listen's recognition time, each once, ascending.
    std::function<std::vector<std::string>()> listenMonths;
    // The listens recognised in [start, end), oldest first, without the listen `excludingID`
    // names and without those still waiting in the outbox of `instanceID` (in their publish delay
    // or for a retry), which are appended when they are published; a listen whose track is missing
    // is left out.
    std::function<std::vector<TrackWithContext>(platform::Date start, platform::Date end,
                                                const std::optional<platform::UUID>& excludingID,
                                                const ChannelInstanceID& instanceID)>
        monthTracks;

    // Over `queue`, which must outlive the value.
    static ExportListensClient live(platform::DatabaseQueue& queue);
};

// Live: over the database of TrackDatabaseKey. Test: reports "ExportListensClient.<operation>" and answers
// the empty list.
struct ExportListensClientKey {
    using Value = ExportListensClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
