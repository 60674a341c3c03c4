/*
 * Carries a like, unlike or forget from the history database out to the channels, the Shortcuts
 * workflow and the rest of the app. Each operation writes first and goes on only if that write
 * succeeded, so nothing outside is told of a change that was not stored. The channels run on
 * threads of their own, and the operation waits for them before it triggers the workflow and posts
 * its event. Forgetting has a second write, after the channels, that removes a track left without
 * listens.
 */
#include "core/services/GlobalTrackActionService.h"

#include "core/channels/shortcuts/ShortcutsWorkflowTriggerService.h"
#include "core/database/TrackDatabaseKey.h"
#include "core/database/TrackSentiment.h"
#include "core/events/AppEvents.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/SentryReporter.h"

#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvell {

// Each function holds the service weakly and locks it per call, so the triggers don't keep it
// alive, yet it can't be destroyed in the middle of a call. The flag passed on is true for a like
// and false for an unlike.
ShortcutsTriggers ShortcutsTriggers::over(std::weak_ptr<ShortcutsWorkflowTriggerService> service) {
    return {
        .trackLiked =
            [service](const TrackWithContext& track) {
                if (const auto running = service.lock()) running->scheduleToggleTrigger(track, true);
            },
        .trackUnliked =
            [service](const TrackWithContext& track) {
                if (const auto running = service.lock()) running->scheduleToggleTrigger(track, false);
            },
        .trackForgotten =
            [service](const TrackWithContext& track) {
                if (const auto running = service.lock()) running->trackForgotten(track);
            },
    };
}

// The database is held by reference and must outlive this object; the registry and triggers are
// stored as the service's own members.
GlobalTrackActionService::GlobalTrackActionService(platform::DatabaseQueue& database,
                                                   ChannelRegistry registry, ShortcutsTriggers shortcuts,
                                                   std::shared_ptr<plintha::ErrorHandler> errorHandler)
    : database_(database), registry_(std::move(registry)), shortcuts_(std::move(shortcuts)),
      errorHandler_(std::move(errorHandler)), date_(platform::dependency<platform::DateGeneratorKey>()) {}

std::shared_ptr<GlobalTrackActionService> GlobalTrackActionService::live(ShortcutsTriggers shortcuts) {
    return std::make_shared<GlobalTrackActionService>(
        platform::dependency<TrackDatabaseKey>()->dbQueue(), platform::dependency<ChannelRegistryKey>(),
        std::move(shortcuts), std::make_shared<plintha::SentryReporter>());
}

void GlobalTrackActionService::likeTrack(const TrackWithContext& context) {
    const auto trackID = context.track.id.toString();
    const TrackSentiment sentiment{.trackID = context.track.id, .setAt = date_.now()};
    try {
        database_.write([&](platform::Database& db) {
            // A second like of the same track hits the conflict on track_id and refreshes the
            // row's sentiment and time instead of failing. The values fill the placeholders by
            // position, so databaseValues() has to keep the order track_id, sentiment, set_at.
            db.execute("INSERT INTO track_sentiments (track_id, sentiment, set_at) VALUES (?, ?, ?) "
                       "ON CONFLICT (track_id) DO UPDATE SET sentiment = excluded.sentiment, "
                       "set_at = excluded.set_at",
                       sentiment.databaseValues());
        });
    } catch (const std::exception& error) {
        plintha::logError(category, error, "[" + trackID + "] Failed to save sentiment");
        errorHandler_->handle(error, {{"trackID", trackID}, {"operation", "likeTrack"}});
        return;
    }
    plintha::log(category, "Liked track: " + context.track.title);
    pushToChannels([&](const OutputChannel& channel, std::stop_token stop) { channel.like(context, stop); });
    trigger(shortcuts_.trackLiked, context);
    postOnMainQueue(AppEvents::trackSentimentChanged());
}

void GlobalTrackActionService::unlikeTrack(const TrackWithContext& context) {
    const auto trackID = context.track.id.toString();
    try {
        database_.write([&](platform::Database& db) {
            // Deleting a sentiment that isn't there is no error in SQL, so unliking a track that
            // was never liked still reaches the channels, the workflow and the event.
            db.execute("DELETE FROM track_sentiments WHERE track_id = ?", context.track.id);
        });
    } catch (const std::exception& error) {
        plintha::logError(category, error, "[" + trackID + "] Failed to remove sentiment");
        errorHandler_->handle(error, {{"trackID", trackID}, {"operation", "unlikeTrack"}});
        return;
    }
    plintha::log(category, "Unliked track: " + context.track.title);
    pushToChannels(
        [&](const OutputChannel& channel, std::stop_token stop) { channel.unlike(context, stop); });
    trigger(shortcuts_.trackUnliked, context);
    postOnMainQueue(AppEvents::trackSentimentChanged());
}

void GlobalTrackActionService::forgetTrack(const TrackWithContext& context) {
    const auto listenID = context.listen.id.toString();
    const auto trackID = context.track.id.toString();
    try {
        database_.write([&](platform::Database& db) {
            // Only this one listen goes; the track's row is left for the second write below.
            db.execute("DELETE FROM listens WHERE id = ?", context.listen.id);
        });
    } catch (const std::exception& error) {
        plintha::logError(category, error, "[" + listenID + "] Failed to delete listen");
        errorHandler_->handle(error, {{"listenID", listenID}, {"operation", "forgetTrack.delete"}});
        return;
    }
    plintha::log(category, "Forgot listen: " + context.track.title);
    // The channels still find the track's row while they remove the listen.
    pushToChannels(
        [&](const OutputChannel& channel, std::stop_token stop) { channel.deleteListen(context, stop); });
    try {
        database_.write([&](platform::Database& db) {
            const auto remaining = db.fetchScalar<std::int64_t>(
                "SELECT COUNT(*) FROM listens WHERE track_id = ?", context.track.id);
            // With two other listens the count is 2 and the track stays; when the forgotten listen
            // was the last, it is 0 and the track goes too.
            if (remaining == 0) db.execute("DELETE FROM tracks WHERE id = ?", context.track.id);
        });
    } catch (const std::exception& error) {
        plintha::logWarning(category, "[" + listenID + "] Failed to clean up orphaned data: " + error.what());
        // No return here, unlike after the first write: the listen is already gone, so the
        // workflow and the event must still follow. A leftover track row is the only result.
        errorHandler_->handle(error, {{"listenID", listenID}, {"trackID", trackID}});
    }
    trigger(shortcuts_.trackForgotten, context);
    postOnMainQueue(AppEvents::trackDeleted());
}

void GlobalTrackActionService::pushToChannels(const ChannelAction& action) const {
    std::vector<std::jthread> running;
    for (const auto& type : registry_.availableChannels()) {
        // Skipped types cost no thread.
        if (!registry_.isEnabled(type.channelType) || !type.isConfigured()) continue;
        const auto channel = registry_.channel(type.channelType);
        if (!channel) continue;
        // The action is captured by reference, which holds because the threads are joined before
        // this method returns. The channel and name are captured by value, since a thread can
        // still be running when the loop has moved on to the next type.
        running.emplace_back([&action, channel, name = type.defaultDisplayName()](std::stop_token stop) {
            // An exception that leaves a thread's function ends the whole process, so a channel's
            // error is caught inside its own thread, where it can't stop the other channels
            // either.
            try {
                action(*channel, stop);
            } catch (const std::exception& error) {
                plintha::logWarning(category, "Channel " + name + " action failed: " + error.what());
            }
        });
    }
    // Joining explicitly waits without asking anyone to stop. The destructor of std::jthread would
    // request a stop first, which could cut short a channel that heeds its token.
    for (auto& thread : running)
        thread.join();
}

void GlobalTrackActionService::trigger(const std::function<void(const TrackWithContext&)>& workflow,
                                       const TrackWithContext& context) {
    // Calling an empty std::function throws std::bad_function_call, so an unset workflow is passed
    // over.
    if (workflow) workflow(context);
}

void GlobalTrackActionService::postOnMainQueue(const std::string& eventName) {
    // The name is copied into the block, because the block may run after the caller's string is
    // gone.
    platform::MainQueue::shared().post([eventName] { platform::EventBus::shared().post(eventName); });
}

} // namespace orvell
