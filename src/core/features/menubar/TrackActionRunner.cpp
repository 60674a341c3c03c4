/*
 * Runs each choice as a task of its own, which start keeps in runs_ together with a flag that
 * tells when it has ended. The bodies call the channel's closures on the task; labels go back
 * through deliver to the main queue, while failures of the perform overloads go to reportFailure
 * from the task itself. runs_ has no lock, so the methods that touch it have to be called from one
 * queue.
 */
#include "core/features/menubar/TrackActionRunner.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/l10n/Localized.h"
#include "plintha/strings/StringExtensions.h"

#include <exception>
#include <utility>

namespace orvell {

namespace {

void deliver(const TrackActionRunner::LabelCallback& done, std::string label) {
    platform::MainQueue::shared().post([done, label = std::move(label)] { done(label); });
}

// Marks a run ended however its body returns.
struct EndMark {
    // Shared with the entry in runs_, so the flag exists for whichever of the two lasts longer.
    std::shared_ptr<std::atomic<bool>> ended;
    ~EndMark() { ended->store(true); }
};

} // namespace

TrackActionRunner::TrackActionRunner(NotificationServiceClient notifications,
                                     std::shared_ptr<plintha::ErrorHandler> errorHandler)
    : notifications_(std::move(notifications)), errorHandler_(std::move(errorHandler)) {}

void TrackActionRunner::loadLabel(const TrackWithContext& track, const ChannelTrackAction& action,
                                  LabelCallback done) {
    // Copies the label closure and the track, since the caller's references may be gone by the
    // time the task runs.
    start([track, label = action.label, done = std::move(done)](std::stop_token) {
        deliver(done, label(track));
    });
}

void TrackActionRunner::perform(const TrackWithContext& track, const ChannelTrackAction& action,
                                const std::string& channelName, LabelCallback done) {
    // Capturing this is sound only because destroying the runner waits for its runs; a task that
    // outlived it would use dead members.
    start([this, track, action, channelName, done = std::move(done)](std::stop_token stop) {
        try {
            action.perform(track, stop);
        } catch (const std::exception& error) {
            // An exception after a stop request is put down to the stop and is neither shown nor
            // reported.
            if (stop.stop_requested()) return;
            // The label is asked for after the failure, so the notice has the current text, which
            // may differ from the one the menu showed.
            reportFailure(error, track, action.label(track), "action", action.id, channelName);
            return;
        }
        // The label is computed here on the task, as it may block; only the finished string goes
        // to the main queue.
        deliver(done, action.label(track));
    });
}

void TrackActionRunner::perform(const TrackWithContext& track, const ChannelTrackSubAction& subAction,
                                const std::string& channelName) {
    start([this, track, subAction, channelName](std::stop_token stop) {
        try {
            subAction.perform(track, stop);
        } catch (const std::exception& error) {
            if (stop.stop_requested()) return;
            reportFailure(error, track, subAction.label, "subAction", subAction.id, channelName);
        }
    });
}

void TrackActionRunner::performQuietly(const TrackWithContext& track, const ChannelTrackAction& action) {
    // Takes just the closure and the track, not this, as a failure is not reported and the
    // runner's members are not needed.
    start([track, perform = action.perform](std::stop_token stop) {
        try {
            perform(track, stop);
        } catch (const std::exception&) {
        }
    });
}

// Joins the runs but leaves their entries for the next start to remove. Labels that the runs
// posted may still be waiting in the main queue when this returns.
void TrackActionRunner::waitForAll() {
    for (auto& run : runs_)
        run.task.join();
}

void TrackActionRunner::start(std::function<void(std::stop_token)> body) {
    // Ended runs are removed only when a new one starts, which keeps the list from growing with
    // every choice; a run still going keeps its entry and so its task.
    std::erase_if(runs_, [](const Run& run) { return run.ended->load(); });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    runs_.push_back(Run{platform::Task([body = std::move(body), ended](std::stop_token stop) {
                            // Made before the body is called, so its destructor sets the flag also
                            // when the body throws.
                            const EndMark mark{ended};
                            body(stop);
                        }),
                        ended});
}

void TrackActionRunner::reportFailure(const std::exception& error, const TrackWithContext& track,
                                      const std::string& label, const std::string& metadataKey,
                                      const std::string& id, const std::string& channelName) const {
    notifications_.postNotification(
        platform::localized("menuBar.trackAction.error.notification.title", "Action Failed",
                            "Title of the notification shown when a channel's action on a track failed."),
        platform::localized(
            "menuBar.trackAction.error.notification.body %@ %@ %@", "Couldn't {} on {}: {}",
            "Body of the notification shown when a channel's action on a track failed. The "
            "placeholders are the action's name in lower case, the channel's name and the error.",
            plintha::lowercased(label), channelName, std::string(error.what())),
        std::nullopt, {});
    errorHandler_->handle(
        error, {{"trackID", track.listen.id.toString()}, {metadataKey, id}, {"channel", channelName}});
}

} // namespace orvell
