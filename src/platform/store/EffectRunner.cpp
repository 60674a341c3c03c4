/*
 * Keeps a list of running effects in a shared core and follows each from start to end. Starting
 * adds an entry, and a job on the main queue later removes it by its serial number. Queued jobs
 * and effect threads hold the core weakly, so they notice when the runner is gone and do nothing.
 * Cancelling only requests a stop; the entry stays listed until its ending job has run. The list
 * has no lock, which is sound only while it is used on the main queue alone.
 */
#include "platform/store/EffectRunner.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/issuereporting/IssueReporting.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <list>
#include <thread>

namespace platform {

struct EffectRunner::Core {
    struct Running {
        std::uint64_t serial = 0;
        std::vector<EffectID> ids;
        std::string origin;
        std::stop_source stop;
        std::jthread thread;
    };

    // Stops every effect before the first join, so they wind down side by side.
    ~Core() {
        for (auto& effect : running)
            effect.stop.request_stop();
    }

    Running& add(std::vector<EffectID> ids, const std::string& origin) {
        return running.emplace_back(Running{nextSerial++, std::move(ids), origin, {}, {}});
    }

    // Erasing the entry of a run effect also joins its thread. That wait is short, because the
    // thread posts this job as its last step.
    void ended(std::uint64_t serial) {
        running.remove_if([serial](const Running& effect) { return effect.serial == serial; });
    }

    std::list<Running> running;
    std::uint64_t nextSerial = 0;
};

namespace {

void reportUnhandled(const std::stop_token& stop, const char* what) {
    // Once cancelled, an operation may end with whatever its interrupted call throws.
    if (stop.stop_requested()) return;
    reportIssue(std::string("An effect ended with an error that it did not handle: ") + what);
}

} // namespace

EffectRunner::EffectRunner() : core_(std::make_shared<Core>()) {}

EffectRunner::~EffectRunner() = default;

void EffectRunner::startSend(std::vector<EffectID> ids, Job deliver, const std::string& origin) {
    auto& effect = core_->add(std::move(ids), origin);
    // The job carries the entry's stop token, so cancel() still takes effect between this post and
    // the job's turn.
    MainQueue::shared().post([core = std::weak_ptr(core_), serial = effect.serial,
                              stop = effect.stop.get_token(), deliver = std::move(deliver)] {
        const auto alive = core.lock();
        if (!alive) return;
        // Leaves the list before delivery, so whatever the action starts or cancels no longer
        // meets this effect.
        alive->ended(serial);
        if (!stop.stop_requested()) deliver();
    });
}

void EffectRunner::startRun(std::vector<EffectID> ids, Body body, const std::string& origin) {
    auto& effect = core_->add(std::move(ids), origin);
    // The thread must not own the core: if it released the last reference, the core's destructor
    // would make it join itself.
    effect.thread = std::jthread(
        [core = std::weak_ptr(core_), serial = effect.serial, body = std::move(body)](std::stop_token stop) {
            const Post post = [core, stop](Job job) {
                MainQueue::shared().post([core, stop, job = std::move(job)] {
                    if (stop.stop_requested()) return;
                    if (const auto alive = core.lock()) job();
                });
            };
            try {
                body(post, stop);
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                reportUnhandled(stop, error.what());
            } catch (...) {
                reportUnhandled(stop, "unknown exception");
            }
            // Queued behind every action the operation sent, so the effect counts as running until
            // they have all arrived.
            MainQueue::shared().post([core, serial] {
                if (const auto alive = core.lock()) alive->ended(serial);
            });
        });
    // The entry began with an unrelated stop source. Without this assignment cancel() would signal
    // a token that the operation never sees.
    effect.stop = effect.thread.get_stop_source();
}

void EffectRunner::cancel(const EffectID& id) {
    for (auto& effect : core_->running) {
        if (std::ranges::find(effect.ids, id) != effect.ids.end()) effect.stop.request_stop();
    }
}

void EffectRunner::cancelAll() {
    for (auto& effect : core_->running)
        effect.stop.request_stop();
}

std::size_t EffectRunner::runningCount() const {
    return core_->running.size();
}

std::size_t EffectRunner::cancelledCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        core_->running, [](const Core::Running& effect) { return effect.stop.stop_requested(); }));
}

std::vector<std::string> EffectRunner::runningDescriptions() const {
    std::vector<std::string> descriptions;
    for (const auto& effect : core_->running) {
        // Only startRun gives an entry a thread, so a joinable one marks a run effect. A cancelled
        // one may read: run effect under CancelID(0, 7) (cancelled, not yet ended).
        auto text = std::string(effect.thread.joinable() ? "run effect" : "send effect");
        if (!effect.origin.empty()) text += " started by " + effect.origin;
        for (std::size_t index = 0; index < effect.ids.size(); ++index)
            text += (index == 0 ? " under " : ", ") + effect.ids[index].description();
        if (effect.stop.stop_requested()) text += " (cancelled, not yet ended)";
        descriptions.push_back(std::move(text));
    }
    return descriptions;
}

} // namespace platform
