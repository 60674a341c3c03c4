#pragma once

#include "core/channels/shortcuts/ShortcutsRunnerClient.h"
#include "core/database/TrackWithContext.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "platform/concurrency/Clock.h"
#include "platform/foundation/UUID.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace orvell {

// Runs the user's Shortcuts workflows of the settings "shortcutsOnLikeWorkflow",
// "shortcutsOnUnlikeWorkflow" and "shortcutsOnForgetWorkflow" with the track as input. A like or
// unlike runs its workflow only once it has stood for toggleDelay, so a like taken back in time
// runs nothing; toggles are kept per track, not per listen. A forget runs its workflow at once. A
// missing workflow is told to the user; every other failure is only logged. Nothing is persisted:
// waits that are pending when the service goes end without a run.
//
// One mutex guards the pending toggles; workflows run outside it, so runs of different tracks and
// further toggles go on meanwhile. The destructor cancels the waits and runs and joins them.
class ShortcutsWorkflowTriggerService {
public:
    static constexpr std::string_view category = "ShortcutsWorkflowTriggerService";
    static constexpr std::chrono::seconds toggleDelay{5};

    // Shows the user a notification; returns once it is handed over.
    using PostNotification = std::function<void(const std::string& title, const std::string& body)>;

    // Reads the activeEnrichmentChannelTypes, clock and shortcutsRunnerClient dependencies now.
    explicit ShortcutsWorkflowTriggerService(PostNotification postNotification);
    ~ShortcutsWorkflowTriggerService();

    ShortcutsWorkflowTriggerService(const ShortcutsWorkflowTriggerService&) = delete;
    ShortcutsWorkflowTriggerService& operator=(const ShortcutsWorkflowTriggerService&) = delete;

    // After a like (true) or unlike (false) of the track: replaces the track's pending toggle.
    // Returns at once; the workflow name is read now.
    void scheduleToggleTrigger(const TrackWithContext& track, bool isLiked);
    // After a listen was forgotten: runs the on-forget workflow and returns when it has ended, at
    // once when none is set. Leaves the pending toggles alone.
    void trackForgotten(const TrackWithContext& track);

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void waitAndRun(const TrackWithContext& track, bool isLiked, const std::string& workflowName,
                    std::stop_token stop);
    void runWorkflow(const std::string& workflowName, const TrackWithContext& track, std::string_view action,
                     std::stop_token stop);
    // Joins the workers that have ended. Called under the mutex.
    void reapFinishedWorkers();

    const ActiveEnrichmentChannelTypesClient activeEnrichmentChannelTypes_;
    const std::shared_ptr<platform::Clock> clock_;
    const ShortcutsRunnerClient shortcutsRunner_;
    const PostNotification postNotification_;
    std::stop_source lifetime_;

    std::mutex mutex_;
    // Per track: how to cancel its waiting toggle, and the toggle's direction.
    std::map<platform::UUID, std::stop_source> pendingToggleTasks_;
    std::map<platform::UUID, bool> pendingToggleStates_;
    std::list<Worker> workers_;
};

} // namespace orvell
