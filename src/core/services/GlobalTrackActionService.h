#pragma once

#include "core/channels/framework/OutputChannel.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/database/TrackWithContext.h"
#include "core/persistence/GlobalTrackActions.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/dependencies/DateGenerator.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

namespace orvell {

class ShortcutsWorkflowTriggerService;

// The user's Shortcuts workflows for like, unlike and forget. Each returns once the trigger was
// handed over, trackForgotten once the workflow has run or was found not set. An empty one is
// skipped.
struct ShortcutsTriggers {
    std::function<void(const TrackWithContext& track)> trackLiked;
    std::function<void(const TrackWithContext& track)> trackUnliked;
    std::function<void(const TrackWithContext& track)> trackForgotten;

    // The triggers of `service`; once it has gone, they do nothing.
    static ShortcutsTriggers over(std::weak_ptr<ShortcutsWorkflowTriggerService> service);
};

// Like, unlike and forget, wherever the user starts them: the history database first (its failure
// ends the operation quietly for the user), then every enabled and configured channel type at
// once, then the Shortcuts workflow, and last the app-wide event, posted on the main queue. A
// channel's failure is only logged. The operations block; call them off the main queue. Two
// operations may run at the same time; the database keeps the later write.
class GlobalTrackActionService final : public GlobalTrackActions {
public:
    static constexpr std::string_view category = "GlobalTrackActionService";

    // Takes "now" from the date dependency as it is at creation.
    GlobalTrackActionService(platform::DatabaseQueue& database, ChannelRegistry registry,
                             ShortcutsTriggers shortcuts,
                             std::shared_ptr<plintha::ErrorHandler> errorHandler);

    // Over the database and registry dependencies, reporting to error tracking.
    static std::shared_ptr<GlobalTrackActionService> live(ShortcutsTriggers shortcuts);

    void likeTrack(const TrackWithContext& context) override;
    void unlikeTrack(const TrackWithContext& context) override;
    void forgetTrack(const TrackWithContext& context) override;

private:
    using ChannelAction = std::function<void(const OutputChannel& channel, std::stop_token stop)>;

    // Once per enabled and configured channel type, on the type's first instance, all at once;
    // returns when every one has finished.
    void pushToChannels(const ChannelAction& action) const;
    static void trigger(const std::function<void(const TrackWithContext&)>& workflow,
                        const TrackWithContext& context);
    static void postOnMainQueue(const std::string& eventName);

    platform::DatabaseQueue& database_;
    const ChannelRegistry registry_;
    const ShortcutsTriggers shortcuts_;
    const std::shared_ptr<plintha::ErrorHandler> errorHandler_;
    const platform::DateGenerator date_;
};

} // namespace orvell
