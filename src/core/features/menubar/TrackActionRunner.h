#pragma once

#include "core/channels/ChannelTrackAction.h"
#include "core/database/TrackWithContext.h"
#include "core/features/menubar/NotificationServiceClient.h"
#include "platform/concurrency/Task.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace orvell {

// Runs the channels' per-track actions for the menu off the main queue, where their closures may
// block on a service. Every choice starts a run of its own, also while an earlier one of the same
// action is still going; runs outlive the menu that started them. A failure is told to the user
// as a notification and reported to error tracking. Used on the main queue; destroying the
// runner cancels what still runs and waits for it.
class TrackActionRunner {
public:
    // Receives a label on the main queue.
    using LabelCallback = std::function<void(std::string label)>;

    TrackActionRunner(NotificationServiceClient notifications,
                      std::shared_ptr<plintha::ErrorHandler> errorHandler);

    TrackActionRunner(const TrackActionRunner&) = delete;
    TrackActionRunner& operator=(const TrackActionRunner&) = delete;

    // The action's label for the track.
    void loadLabel(const TrackWithContext& track, const ChannelTrackAction& action, LabelCallback done);
    // Performs the action, then asks for its label again: after success `done` receives it; after
    // a failure it names the action in the failure notice and `done` is not called.
    void perform(const TrackWithContext& track, const ChannelTrackAction& action,
                 const std::string& channelName, LabelCallback done);
    void perform(const TrackWithContext& track, const ChannelTrackSubAction& subAction,
                 const std::string& channelName);
    // Performs the action and drops a failure without a word.
    void performQuietly(const TrackWithContext& track, const ChannelTrackAction& action);

    // Returns once every run started so far has ended.
    void waitForAll();

private:
    struct Run {
        platform::Task task;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void start(std::function<void(std::stop_token)> body);
    void reportFailure(const std::exception& error, const TrackWithContext& track, const std::string& label,
                       const std::string& metadataKey, const std::string& id,
                       const std::string& channelName) const;

    NotificationServiceClient notifications_;
    std::shared_ptr<plintha::ErrorHandler> errorHandler_;
    std::list<Run> runs_;
};

} // namespace orvell
