#pragma once

#include "platform/store/Effect.h"
#include "platform/store/EffectID.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

// Starts a store's effects and keeps track of them until they end: each run on a thread of its
// own, each send as a job on the main queue. Owned by one store and used on the main queue only.
// Destroying the runner cancels every effect and waits for their threads; actions they still send
// are dropped, never delivered to a store that is gone.
class EffectRunner {
public:
    using Job = std::function<void()>;

    EffectRunner();
    ~EffectRunner();

    EffectRunner(const EffectRunner&) = delete;
    EffectRunner& operator=(const EffectRunner&) = delete;

    // Starts the effect's items in order. `deliver` receives the effect's actions on the main
    // queue. `origin` names the action that asked for the effect, for messages about it.
    template <class Action>
    void start(Effect<Action> effect, const std::function<void(Action)>& deliver,
               const std::string& origin = {}) {
        for (auto& item : std::move(effect).items()) {
            if (auto* send = std::get_if<typename Effect<Action>::SendWork>(&item.work)) {
                startSend(
                    std::move(item.ids), [deliver, action = std::move(send->action)] { deliver(action); },
                    origin);
            } else if (auto* run = std::get_if<typename Effect<Action>::RunWork>(&item.work)) {
                startRun(
                    std::move(item.ids),
                    [deliver, operation = std::move(run->operation)](const Post& post, std::stop_token stop) {
                        operation(Send<Action>([post, deliver](Action action) {
                                      post([deliver, action = std::move(action)] { deliver(action); });
                                  }),
                                  stop);
                    },
                    origin);
            } else {
                cancel(std::get<typename Effect<Action>::CancelWork>(item.work).id);
            }
        }
    }

    void cancel(const EffectID& id);
    void cancelAll();

    // Effects that have not ended yet, cancelled ones included until their threads return.
    std::size_t runningCount() const;
    // Effects cancelled whose threads have not returned yet.
    std::size_t cancelledCount() const;
    std::vector<std::string> runningDescriptions() const;

private:
    // Queues a job for the main queue on behalf of a running effect; it is dropped when the effect
    // was cancelled or the runner is gone by the time it would run.
    using Post = std::function<void(Job)>;
    using Body = std::function<void(const Post& post, std::stop_token stop)>;

    struct Core;

    void startSend(std::vector<EffectID> ids, Job deliver, const std::string& origin);
    void startRun(std::vector<EffectID> ids, Body body, const std::string& origin);

    std::shared_ptr<Core> core_;
};

} // namespace platform
