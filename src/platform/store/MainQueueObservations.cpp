/*
 * Carries observations from the main queue to the effect's thread that owns them. The effect and
 * the queued job share a core under a mutex, and its ended flag settles who disposes of what was
 * kept.
 */
#include "platform/store/MainQueueObservations.h"

#include "platform/concurrency/MainQueue.h"

namespace platform {

MainQueueObservations::MainQueueObservations() : core_(std::make_shared<Core>()) {}

MainQueueObservations::~MainQueueObservations() {
    std::vector<std::shared_ptr<void>> ending;
    {
        const std::lock_guard lock(core_->mutex);
        core_->ended = true;
        ending.swap(core_->observations);
    }
    // Ended outside the lock: ending one may wait for a callback that is running.
    ending.clear();
}

bool MainQueueObservations::start(std::stop_token stop, std::function<void(Keeper& keep)> observe) {
    // The job shares the core, so it may still run after this object is destroyed.
    MainQueue::shared().post([core = core_, observe = std::move(observe)] {
        {
            const std::lock_guard lock(core->mutex);
            if (core->ended) return;
        }
        Keeper keeper;
        observe(keeper);
        {
            const std::lock_guard lock(core->mutex);
            core->hasRun = true;
            // Made after the effect gave up waiting: they end with the keeper.
            if (!core->ended) keeper.observations_.swap(core->observations);
        }
        core->ran.notify_all();
    });
    std::unique_lock lock(core_->mutex);
    core_->ran.wait(lock, stop, [this] { return core_->hasRun; });
    // Set under the lock that the wait has taken back, so a job that runs later either skips
    // observe or keeps its observations to itself.
    if (!core_->hasRun) core_->ended = true;
    return core_->hasRun;
}

void MainQueueObservations::waitForStop(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The condition is never true, so only the stop request ends the wait, at once if already
    // made.
    stopped.wait(lock, stop, [] { return false; });
}

} // namespace platform
