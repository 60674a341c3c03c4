#pragma once

#include "core/channels/registry/ChannelRegistry.h"
#include "core/database/ChannelInstanceID.h"
#include "core/services/ServiceQueue.h"
#include "platform/concurrency/Task.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/events/EventBus.h"
#include "platform/store/StoreObservation.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// Which enabled channel instances are failing: an instance is broken when its most recent
// finished outbox entry (completed or failed, by last attempt) failed. An entry fails only when it
// needs the user, since passing faults leave it pending, so one such entry is enough to tell; one
// whose listen the user has published there by hand since no longer counts. Recomputed from
// the outbox after every stored publication, published listen, failed publication and configuration change,
// and once when the registry has loaded. Passes run one after another in the order they were asked for; none
// is dropped or merged. The results live on the main queue.
class ChannelHealthService {
public:
    static constexpr std::string_view category = "ChannelHealthService";

    // Reads the outbox from `database`, which must outlive the service; with none, passes leave
    // the results as they are.
    explicit ChannelHealthService(platform::DatabaseQueue* database);
    ~ChannelHealthService();

    ChannelHealthService(const ChannelHealthService&) = delete;
    ChannelHealthService& operator=(const ChannelHealthService&) = delete;

    // Main queue. Empty until the first pass has finished.
    const std::set<ChannelInstanceID>& brokenInstances() const;
    // Main queue. For a broken instance, the message of its failed entry, if it has one.
    const std::map<ChannelInstanceID, std::string>& lastErrors() const;
    // Calls `changed` on the main queue after each pass that changed brokenInstances(); a pass
    // that finds the same set calls nothing. Main queue.
    [[nodiscard]] platform::StoreObservation
    observeBrokenInstances(platform::StoreObservation::Callback changed);

    // Runs one more pass behind those already asked for and returns when it has finished and its
    // results are on their way to the main queue. Call it off the main queue.
    void recompute();

private:
    struct Results {
        std::set<ChannelInstanceID> brokenInstances;
        std::map<ChannelInstanceID, std::string> lastErrors;
    };
    // What the main queue reads; the passes hand their results over to it.
    struct Published {
        Results results;
        std::vector<std::weak_ptr<platform::StoreObservation::Callback>> observers;

        void assign(Results newResults);
    };

    void scheduleRecompute();
    void performRecompute();

    platform::DatabaseQueue* const database_;
    const ChannelRegistry registry_;
    const std::shared_ptr<Published> published_ = std::make_shared<Published>();
    // Only the passes touch it: the results of the latest pass, carried over for an instance
    // whose outbox could not be read.
    Results latest_;
    ServiceQueue passes_;
    platform::Task initialRecompute_;
    std::vector<platform::EventObservation> observations_;
};

} // namespace orvell
