#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelPublication.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/foundation/UUID.h"

#include <functional>
#include <optional>
#include <string>

namespace orvell {

// The record that a listen was published to a channel instance, at most one per pair, with the
// identifier the service gave the published item. Every operation is one read access or one write
// transaction and throws the database's errors unchanged; a pair without publication is no error.
// Callable from any thread.
struct ChannelPublicationPersistence {
    // Replaces an earlier publication of the pair with a new one (new identifier, published now),
    // then posts AppEvents::channelPublicationStored() on the main queue with the listen's
    // identifier as the object. Nothing is posted when the write fails.
    std::function<void(const platform::UUID& listenID, const ChannelInstanceID& instanceID,
                       const std::optional<std::string>& externalID,
                       const std::optional<std::string>& externalMetadata)>
        store;
    // Sets the service's identifier of a stored publication, learnt after it was stored; nothing
    // without such a publication.
    std::function<void(const platform::UUID& listenID, const ChannelInstanceID& instanceID,
                       const std::string& externalID)>
        updateExternalID;
    std::function<std::optional<ChannelPublication>(const platform::UUID& listenID,
                                                    const ChannelInstanceID& instanceID)>
        fetch;
    // Nothing also when the publication has no service identifier.
    std::function<std::optional<std::string>(const platform::UUID& listenID,
                                             const ChannelInstanceID& instanceID)>
        fetchExternalID;
    std::function<void(const platform::UUID& listenID, const ChannelInstanceID& instanceID)> remove;
    std::function<void(const ChannelInstanceID& instanceID)> deleteAllForInstance;

    // Over `queue`, which must outlive the value.
    static ChannelPublicationPersistence live(platform::DatabaseQueue& queue);
};

// Live: over the database of TrackDatabaseKey. Test: every operation reports
// "ChannelPublicationPersistence.<operation>" (remove as "ChannelPublicationPersistence.delete") and
// throws.
struct ChannelPublicationPersistenceKey {
    using Value = ChannelPublicationPersistence;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
