/*
 * Turns likes, unlikes and forgets into workflow runs. An accepted toggle gets its own thread,
 * which sleeps, claims its entry in the pending maps and then calls runWorkflow; a forget calls
 * runWorkflow directly on the caller's thread. A newer toggle cancels the waiting one under the
 * same mutex that the claim takes, so a toggle is either cancelled or claimed, never both.
 */
#include "core/channels/shortcuts/ShortcutsWorkflowTriggerService.h"

#include "core/channels/shortcuts/ShortcutsChannel.h"
#include "core/channels/shortcuts/ShortcutsError.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <optional>
#include <utility>

namespace orvell {

namespace {

std::optional<std::string> workflowSetting(const std::string& key) {
    auto name = platform::dependency<platform::UserDefaultsKey>()->stringValue(key).value_or("");
    // A setting of nothing but whitespace counts as unset. Any other name is returned untrimmed,
    // because spaces can be part of a workflow's name.
    if (plintha::isBlank(name)) return std::nullopt;
    return name;
}

std::string linePrefix(const TrackWithContext& track) {
    return "[" + track.track.id.toString() + "] ";
}

} // namespace

ShortcutsWorkflowTriggerService::ShortcutsWorkflowTriggerService(PostNotification postNotification)
    : activeEnrichmentChannelTypes_(platform::dependency<ActiveEnrichmentChannelTypesClientKey>()),
      clock_(platform::dependency<platform::ClockKey>()),
      shortcutsRunner_(platform::dependency<ShortcutsRunnerClientKey>()),
      postNotification_(std::move(postNotification)) {}

ShortcutsWorkflowTriggerService::~ShortcutsWorkflowTriggerService() {
    // Reaches the runs started by trackForgotten; the toggle threads listen to their own stop
    // sources instead.
    lifetime_.request_stop();
    std::list<Worker> workers;
    {
        // The workers are moved out so that they are joined without the mutex. A worker that is
        // waking up needs it in waitAndRun, and joining under the lock would deadlock.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    // Stops all of them before the list's destructor joins the first, so they wind down side by
    // side.
    for (auto& worker : workers)
        worker.thread.request_stop();
}

void ShortcutsWorkflowTriggerService::scheduleToggleTrigger(const TrackWithContext& track, bool isLiked) {
    const auto key = track.track.id;
    std::lock_guard lock(mutex_);
    reapFinishedWorkers();
    // Whichever direction the new toggle has, the waiting one must not run any more. A repeat in
    // the same direction then starts a fresh wait.
    if (const auto pending = pendingToggleTasks_.find(key); pending != pendingToggleTasks_.end()) {
        pending->second.request_stop();
        pendingToggleTasks_.erase(pending);
    }
    if (const auto state = pendingToggleStates_.find(key);
        state != pendingToggleStates_.end() && state->second != isLiked) {
        // The toggle takes back the one that was waiting.
        pendingToggleStates_.erase(state);
        return;
    }
    pendingToggleStates_[key] = isLiked;
    const auto workflow = workflowSetting(isLiked ? "shortcutsOnLikeWorkflow" : "shortcutsOnUnlikeWorkflow");
    if (!workflow) {
        // Without a workflow nothing waits, so no direction may stay behind: a leftover unlike
        // would make the next like look like a toggle taken back and swallow it.
        pendingToggleStates_.erase(key);
        return;
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // The thread copies the track and the name, as it outlives this call. It cannot claim its
    // entry before the maps are filled below, because the mutex is still held.
    std::jthread thread([this, track, isLiked, workflow = *workflow, finished](std::stop_token stop) {
        waitAndRun(track, isLiked, workflow, std::move(stop));
        *finished = true;
    });
    // Taken before the thread is moved away; the copy shares its stop state with the worker.
    pendingToggleTasks_[key] = thread.get_stop_source();
    workers_.push_back({std::move(thread), std::move(finished)});
}

void ShortcutsWorkflowTriggerService::trackForgotten(const TrackWithContext& track) {
    const auto workflow = workflowSetting("shortcutsOnForgetWorkflow");
    if (!workflow) return;
    plintha::log(category, linePrefix(track) + "Triggering on-forget workflow '" + *workflow + "'");
    runWorkflow(*workflow, track, "forget", lifetime_.get_token());
}

void ShortcutsWorkflowTriggerService::waitAndRun(const TrackWithContext& track, bool isLiked,
                                                 const std::string& workflowName, std::stop_token stop) {
    try {
        clock_->sleepFor(toggleDelay, stop);
    } catch (const platform::CancellationError&) {
        return;
    }
    const auto key = track.track.id;
    {
        std::lock_guard lock(mutex_);
        // A newer toggle may have cancelled this one while it was waking up.
        if (stop.stop_requested()) return;
        const auto state = pendingToggleStates_.find(key);
        if (state == pendingToggleStates_.end() || state->second != isLiked) return;
        // With both entries gone, a toggle arriving during the run starts its own wait instead of
        // cancelling this run or being taken for its reversal.
        pendingToggleStates_.erase(state);
        pendingToggleTasks_.erase(key);
    }
    const std::string action = isLiked ? "like" : "unlike";
    plintha::log(category,
                 linePrefix(track) + "Triggering on-" + action + " workflow '" + workflowName + "'");
    // No toggle reaches this task any more; only the service's end stops the run.
    runWorkflow(workflowName, track, action, std::move(stop));
}

void ShortcutsWorkflowTriggerService::runWorkflow(const std::string& workflowName,
                                                  const TrackWithContext& track, std::string_view action,
                                                  std::stop_token stop) {
    const auto prefix = linePrefix(track);
    try {
        // The input is built inside the try block, so an exception from building it is logged like
        // a failed run.
        shortcutsRunner_.run(workflowName,
                             ShortcutsChannel::workflowInput(track, activeEnrichmentChannelTypes_),
                             std::move(stop));
        plintha::log(category, prefix + "On-" + std::string(action) + " workflow completed");
    } catch (const platform::CancellationError&) {
        return;
    } catch (const std::exception& error) {
        const auto* shortcutsError = dynamic_cast<const ShortcutsError*>(&error);
        if (shortcutsError != nullptr &&
            shortcutsError->errorCase() == ShortcutsError::Case::workflowNotFound) {
            plintha::logWarning(category, prefix + "Workflow '" + workflowName + "' not found");
            const auto notice = ShortcutsError::workflowNotFoundNotice(workflowName);
            postNotification_(notice.title, notice.body);
            return;
        }
        plintha::logWarning(category,
                            prefix + "On-" + std::string(action) + " workflow failed: " + error.what());
    }
}

void ShortcutsWorkflowTriggerService::reapFinishedWorkers() {
    // Removing a worker joins its thread. The flag is set after waitAndRun has returned, so the
    // join is short and the thread no longer needs the mutex held here.
    workers_.remove_if([](const Worker& worker) { return worker.finished->load(); });
}

} // namespace orvell
