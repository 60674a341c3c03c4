/*
 * Works out which enabled channels are broken from the latest finished outbox entry of each, and
 * publishes the result on the main queue. Events and the end of the registry's loading post passes
 * to passes_. A pass fills a new Results, keeps it in latest_ for the next pass and posts a copy
 * to published_, which the getters read and whose observers are then told of changes.
 */
#include "core/services/ChannelHealthService.h"

#include "core/database/ChannelOutbox.h"
#include "core/database/Record.h"
#include "core/events/AppEvents.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"

#include <exception>
#include <optional>
#include <utility>

namespace orvell {

namespace {

// A failed entry is passed over when the same listen has a publication on the same channel. If the
// newest entry is such a failure and the one before it is completed, the completed one is
// returned.
std::optional<ChannelOutbox> latestFinishedEntry(platform::DatabaseQueue& database,
                                                 const ChannelInstanceID& instanceID) {
    return database.read([&](platform::Database& db) {
        return fetchRecord<ChannelOutbox>(
            db,
            "SELECT co.* FROM channel_outbox co WHERE co.channel_id = ? AND co.status IN (?, ?) "
            "AND NOT (co.status = ? AND EXISTS (SELECT 1 FROM channel_publications p "
            "WHERE p.listen_id = co.listen_id AND p.channel_id = co.channel_id)) "
            "ORDER BY co.last_attempt_at DESC LIMIT 1",
            platform::makeStatementArguments(
                instanceID.rawValue, std::string(rawValue(OutboxStatus::completed)),
                std::string(rawValue(OutboxStatus::failed)), std::string(rawValue(OutboxStatus::failed))));
    });
}

} // namespace

ChannelHealthService::ChannelHealthService(platform::DatabaseQueue* database)
    : database_(database), registry_(platform::dependency<ChannelRegistryKey>()) {
    for (const auto& name : {AppEvents::channelPublicationStored(), AppEvents::trackPublished(),
                             AppEvents::channelPublishFailed(), AppEvents::channelConfigurationChanged()}) {
        observations_.push_back(
            platform::EventBus::shared().observe(name, platform::Delivery::postingThread,
                                                 [this](const platform::Event&) { scheduleRecompute(); }));
    }
    // A pass looks only at the registry's enabled instances, so the first one waits until the
    // registry is ready.
    initialRecompute_ = platform::Task([this](std::stop_token stop) {
        registry_.waitUntilReady(stop);
        scheduleRecompute();
    });
}

ChannelHealthService::~ChannelHealthService() {
    // Observations go first so that events stop scheduling passes. The task captures this, so it
    // is cancelled and joined before the members go.
    observations_.clear();
    initialRecompute_.cancel();
    initialRecompute_.join();
}

const std::set<ChannelInstanceID>& ChannelHealthService::brokenInstances() const {
    // The reference points into results that assign replaces on the main queue, so read it there
    // and copy what must last longer.
    return published_->results.brokenInstances;
}

const std::map<ChannelInstanceID, std::string>& ChannelHealthService::lastErrors() const {
    return published_->results.lastErrors;
}

platform::StoreObservation
ChannelHealthService::observeBrokenInstances(platform::StoreObservation::Callback changed) {
    auto callback = std::make_shared<platform::StoreObservation::Callback>(std::move(changed));
    // The list does not keep the callback alive; the returned observation does, so dropping that
    // ends the notifications.
    published_->observers.push_back(callback);
    return platform::StoreObservation(std::move(callback));
}

void ChannelHealthService::recompute() {
    // The getters show this pass's results only once the main queue has run the assignment it
    // posts.
    passes_.sync([this](std::stop_token) { performRecompute(); });
}

void ChannelHealthService::scheduleRecompute() {
    passes_.post([this](std::stop_token) { performRecompute(); });
}

void ChannelHealthService::performRecompute() {
    if (database_ == nullptr) return;

    const auto previous = latest_;
    Results results;
    for (const auto& channel : registry_.enabledInstances()) {
        const auto& id = channel->instanceID();
        try {
            const auto latest = latestFinishedEntry(*database_, id);
            // A channel with no finished entry, or whose latest one completed, counts as not
            // broken.
            if (!latest || latest->status != OutboxStatus::failed) continue;
            results.brokenInstances.insert(id);
            if (latest->errorMessage) results.lastErrors.emplace(id, *latest->errorMessage);
        } catch (const std::exception& error) {
            plintha::logWarning(category,
                                "Failed to compute channel health for " + id.rawValue + ": " + error.what());
            // A failed read says nothing about the channel, so its previous verdict and message
            // are carried over.
            if (previous.brokenInstances.contains(id)) results.brokenInstances.insert(id);
            if (const auto message = previous.lastErrors.find(id); message != previous.lastErrors.end()) {
                results.lastErrors.insert(*message);
            }
        }
    }
    latest_ = results;
    // The lambda captures published_ and not this, so it does not reach through the service when
    // it runs later.
    platform::MainQueue::shared().post([published = published_, results = std::move(results)]() mutable {
        published->assign(std::move(results));
    });
}

void ChannelHealthService::Published::assign(Results newResults) {
    // Only a change in the set of broken instances notifies; a new message for the same set is
    // stored silently.
    const bool changed = newResults.brokenInstances != results.brokenInstances;
    results = std::move(newResults);
    if (!changed) return;
    std::erase_if(observers, [](const auto& observer) { return observer.expired(); });
    // A callback may observe anew or end observations, so it works on a copy of the list.
    const auto current = observers;
    for (const auto& observer : current) {
        // Locking keeps the callback alive during its call and skips one whose observation an
        // earlier callback ended.
        if (const auto callback = observer.lock()) (*callback)();
    }
}

} // namespace orvell
