#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

namespace platform {

// The observations that a subscription effect makes of services whose observable state lives on
// the main queue, kept for as long as the effect runs:
//
//     Effect<Action>::run([service](Send<Action> send, std::stop_token stop) {
//         MainQueueObservations observations;
//         observations.start(stop, [=](MainQueueObservations::Keeper& keep) {
//             send(Changed{service.value()});
//             keep(service.observe([=] { send(Changed{service.value()}); }));
//         });
//         MainQueueObservations::waitForStop(stop);
//     });
//
// An observation is any object whose destruction ends it, from any thread (StoreObservation,
// DefaultsObservation). Destroying the MainQueueObservations, on the effect's thread, ends them all.
class MainQueueObservations {
public:
    class Keeper {
    public:
        template <class Observation>
        void operator()(Observation observation) {
            observations_.push_back(std::make_shared<Observation>(std::move(observation)));
        }

    private:
        friend class MainQueueObservations;
        std::vector<std::shared_ptr<void>> observations_;
    };

    MainQueueObservations();
    ~MainQueueObservations();

    MainQueueObservations(const MainQueueObservations&) = delete;
    MainQueueObservations& operator=(const MainQueueObservations&) = delete;

    // Runs `observe` on the main queue and returns true once it has run. Returns false when `stop`
    // is requested first; what `observe` keeps if it runs after all ends at once.
    bool start(std::stop_token stop, std::function<void(Keeper& keep)> observe);

    // Returns once `stop` is requested.
    static void waitForStop(std::stop_token stop);

private:
    struct Core {
        std::mutex mutex;
        std::condition_variable_any ran;
        bool hasRun = false;
        bool ended = false;
        std::vector<std::shared_ptr<void>> observations;
    };

    std::shared_ptr<Core> core_;
};

} // namespace platform
