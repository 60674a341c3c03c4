/*
 * Imports new library entries on background tasks and keeps a stored high-water mark of how far it
 * has read. startIfEnabled() joins earlier tasks, waits for one first runSync() and then launches
 * observe(), which calls runSync() again for each change the reader reports. The mutex guards the
 * task slots and the flags, and is never held while a task is joined or a synchronisation does its
 * reading and importing. stop() just cancels and sets tasks aside; an emptied initialSyncTask_
 * tells the waiting start that it was stopped.
 */
#include "core/recognition/shazamlibrary/ShazamLibraryMirrorService.h"

#include "platform/concurrency/CancellationError.h"
#include "plintha/diagnosing/Log.h"

#include <fmt/format.h>

#include <exception>
#include <latch>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "ShazamLibraryMirrorService";

// Counts the latch down however the scope ends.
struct CountDown {
    std::latch& latch;
    ~CountDown() { latch.count_down(); }
};

} // namespace

ShazamLibraryMirrorService::ShazamLibraryMirrorService(const ShazamLibraryImporter& importer,
                                                       ShazamLibraryReader reader,
                                                       std::shared_ptr<platform::UserDefaults> defaults)
    : importer_(importer), reader_(std::move(reader)), defaults_(std::move(defaults)) {}

// The tasks are moved out under the lock but joined after it is released, when the vector is
// destroyed. A runSync() that is still ending needs mutex_ to clear isSyncing_, so joining under
// the lock would deadlock.
ShazamLibraryMirrorService::~ShazamLibraryMirrorService() {
    std::vector<platform::Task> tasks;
    {
        std::lock_guard lock(mutex_);
        retireTasks();
        tasks = std::move(retiredTasks_);
    }
}

void ShazamLibraryMirrorService::startIfEnabled(std::stop_token stop) {
    // Must be made without mutex_ held: if the request has already come, the callback runs stop()
    // right here on this thread.
    const std::stop_callback stopOnRequest(stop, [this] { this->stop(); });
    // A second pass happens after a stopped start for which a new start was asked meanwhile; the
    // setting is read afresh each time.
    for (;;) {
        if (!defaults_->boolValue(mirrorSettingKey).value_or(false)) return;
        std::vector<platform::Task> earlierTasks;
        {
            std::lock_guard lock(mutex_);
            if (isStarting_) {
                // A start that was stopped is still winding down; it starts again once it has.
                if (stoppedWhileStarting_) restartRequested_ = true;
                return;
            }
            isStarting_ = true;
            // A request that came before the start was under way found nothing to stop.
            if (stop.stop_requested()) stoppedWhileStarting_ = true;
            retireTasks();
            earlierTasks = std::move(retiredTasks_);
            retiredTasks_.clear();
        }
        // A synchronisation still running would make this start's one be dropped.
        earlierTasks.clear();

        // Shared with the task, which may still be inside count_down() when the waiting thread
        // goes on.
        const auto finished = std::make_shared<std::latch>(1);
        {
            std::lock_guard lock(mutex_);
            // A stop() between the two locked sections found no task to cancel, so none is created
            // and the latch is released by hand.
            if (!stoppedWhileStarting_) {
                initialSyncTask_.emplace([this, finished](std::stop_token stop) {
                    const CountDown countDown{*finished};
                    runSync(std::move(stop));
                });
            } else {
                finished->count_down();
            }
        }
        // Waits without the mutex, which both stop() and the task's runSync() need.
        finished->wait();

        platform::Task initialSync;
        bool restart = false;
        {
            std::lock_guard lock(mutex_);
            // stop() takes the task away; then the start ends without observing.
            const bool stopped = !initialSyncTask_.has_value();
            if (initialSyncTask_) initialSync = std::move(*initialSyncTask_);
            initialSyncTask_.reset();
            // Done in the same locked section as the check, so a stop() comes either before it and
            // prevents the observation, or after it and finds the task to cancel.
            if (!stopped)
                observationTask_.emplace([this](std::stop_token stop) { observe(std::move(stop)); });
            restart = stopped && restartRequested_;
            isStarting_ = false;
            stoppedWhileStarting_ = false;
            restartRequested_ = false;
        }
        initialSync = platform::Task();
        if (!restart || stop.stop_requested()) return;
    }
}

void ShazamLibraryMirrorService::stop() {
    std::lock_guard lock(mutex_);
    retireTasks();
    if (isStarting_) stoppedWhileStarting_ = true;
    // The latest call wins: after stop, start, stop during one start, nothing is started again.
    restartRequested_ = false;
}

void ShazamLibraryMirrorService::retireTasks() {
    for (auto* task : {&initialSyncTask_, &observationTask_}) {
        if (!*task) continue;
        (*task)->cancel();
        // Moving from the task leaves the optional engaged, so it is reset as well;
        // startIfEnabled() reads the empty slot as a stop.
        retiredTasks_.push_back(std::move(**task));
        task->reset();
    }
}

void ShazamLibraryMirrorService::runSync(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        // Returns before the guard below exists, so a dropped call can't clear the flag of the one
        // that is running.
        if (isSyncing_) return;
        isSyncing_ = true;
    }
    const struct ClearSyncing {
        ShazamLibraryMirrorService& service;
        ~ClearSyncing() {
            std::lock_guard lock(service.mutex_);
            service.isSyncing_ = false;
        }
    } clearSyncing{*this};

    try {
        // Without a stored mark the bound is nullopt and the whole library is read.
        const auto snapshot = reader_.snapshot(defaults_->integerValue(highWaterMarkKey));
        if (snapshot.items.empty()) {
            // Rows without a date give no entry; the mark still moves past them.
            if (snapshot.maxPK) defaults_->set(highWaterMarkKey, *snapshot.maxPK);
            return;
        }
        // A stop during the read leaves both the history and the mark as they were.
        if (stop.stop_requested()) return;
        const auto summary = importer_.runImport(snapshot.items, nullptr, stop);
        if (summary.failedItems > 0) {
            plintha::logWarning(category,
                                fmt::format("Mirror sync had {} failed item(s); leaving HWM unchanged so the "
                                            "next fire retries",
                                            summary.failedItems));
            return;
        }
        // Set after the import, so an exception or a cancellation leaves the mark in place and the
        // same entries are read again next time.
        if (snapshot.maxPK) defaults_->set(highWaterMarkKey, *snapshot.maxPK);
        if (summary.tracksAdded > 0 || summary.listensAdded > 0) {
            plintha::log(category,
                         fmt::format("Mirror sync ingested new entries: tracksAdded={}, listensAdded={}, "
                                     "skipped={}",
                                     summary.tracksAdded, summary.listensAdded, summary.skippedDuplicates));
        }
    } catch (const platform::CancellationError&) {
    } catch (const std::exception& error) {
        plintha::logWarning(category, fmt::format("Mirror sync failed: {}", error.what()));
    }
}

// Synchronisations run on this thread, one after another, so the next change is not asked for
// until the last one has been handled. The loop ends when the stream does.
void ShazamLibraryMirrorService::observe(std::stop_token stop) {
    auto changes = reader_.changes();
    while (changes.next(stop)) {
        if (stop.stop_requested()) return;
        runSync(stop);
    }
}

} // namespace orvell
