#pragma once

#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "platform/database/Database.h"
#include "platform/database/DatabaseQueue.h"

#include <functional>
#include <optional>
#include <vector>

namespace orvell {

// The stored channel instances. Every operation is one read access or one write transaction and
// throws the database's errors unchanged (a taken identifier or display name, an update of an
// instance that is not stored, a row that does not decode). Callable from any thread.
struct ChannelInstancePersistence {
    // In ascending sort order.
    std::function<std::vector<ChannelInstance>()> fetchAll;
    std::function<std::vector<ChannelInstance>()> fetchEnabled;
    std::function<std::optional<ChannelInstance>(const ChannelInstanceID& instanceID)> fetch;
    // Stores the record as given: the caller chooses its sort order and creation time.
    std::function<void(const ChannelInstance& instance)> insert;
    // Rewrites every column of the stored instance; throws RecordNotFoundError when there is none.
    std::function<void(const ChannelInstance& instance)> update;
    // Leaves the instance's outbox entries and publications to the caller.
    std::function<void(const ChannelInstanceID& instanceID)> remove;
    // Gives each named instance its position in the list as its sort order, all or none; unknown
    // identifiers are passed over and unnamed instances keep theirs.
    std::function<void(const std::vector<ChannelInstanceID>& instanceIDs)> updateSortOrder;

    // Over `queue`, which must outlive the value.
    static ChannelInstancePersistence live(platform::DatabaseQueue& queue);
};

// The enabled instances in ascending sort order.
std::vector<ChannelInstance> fetchEnabledChannelInstances(platform::Database& database);

// Live: over the database of TrackDatabaseKey. Test: every operation reports
// "ChannelInstancePersistence.<operation>" (remove as "ChannelInstancePersistence.delete") and
// throws.
struct ChannelInstancePersistenceKey {
    using Value = ChannelInstancePersistence;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
