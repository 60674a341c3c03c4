/*
 * Runs a job as a background task and brings its result back to the main queue. running_ is set
 * from the start until the result is delivered there, which is what makes a second start do
 * nothing. The flag behind isAlive_ is shared with the task, so a result that arrives after
 * destruction is dropped.
 */
#include "ui/accountpanes/BackgroundCheck.h"

#include "core/features/channelpanes/PublishingPassClient.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <chrono>
#include <exception>
#include <utility>

namespace orvell {

BackgroundCheck::~BackgroundCheck() {
    *isAlive_ = false;
    if (running_ && running_->whenPaneGoes == WhenPaneGoes::stop) tasks_->cancel(running_->task);
}

void BackgroundCheck::start(Job job, std::function<void(Outcome)> finished, WhenPaneGoes whenPaneGoes) {
    if (isRunning()) return;
    // The task holds its own reference to the flag, which therefore outlives this object.
    running_ = Running{tasks_->start([this, job = std::move(job), finished = std::move(finished),
                                      isAlive = isAlive_](std::stop_token stop) {
                           Outcome outcome;
                           try {
                               job(stop);
                           } catch (const std::exception& error) {
                               outcome = error.what();
                           }
                           platform::MainQueue::shared().post([this, isAlive, finished, outcome] {
                               // Checked before any member is touched, as `this` may be gone by
                               // now.
                               if (!*isAlive) return;
                               // Cleared first, so that `finished` already sees isRunning() as
                               // false and may start another check.
                               running_.reset();
                               finished(outcome);
                           });
                       }),
                       whenPaneGoes};
}

BackgroundCheck::Job BackgroundCheck::withMinimumDuration(Job check) {
    return
        [check = std::move(check), clock = platform::dependency<platform::ClockKey>()](std::stop_token stop) {
            const auto start = clock->now();
            check(stop);
            // A check that took 0.4 s waits 1.1 s more. One that throws never gets here.
            clock->sleepUntil(start + std::chrono::milliseconds(1500), stop);
        };
}

BackgroundCheck::Job BackgroundCheck::thenPublish(Job check, ChannelInstanceID instanceID) {
    return [check = std::move(check), instanceID = std::move(instanceID),
            publishing = platform::dependency<PublishingPassClientKey>()](std::stop_token stop) {
        check(stop);
        publishing.processInstance(instanceID);
    };
}

} // namespace orvell
