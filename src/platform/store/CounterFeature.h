/*
 * Provides a counter whose reducer turns each action into a state change, an effect or both, so
 * that the store can be tested with plain sends, background runs, cancellation, debouncing and
 * failure. The reduce() method changes State directly and returns an Effect; whatever that effect
 * sends comes back later as another Action through the same method. Effects run off the main
 * queue, so they copy what they need and never touch State. Time comes from a replaceable clock,
 * and the describe() overloads supply text for failure messages.
 */
#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/TestClock.h"
#include "platform/store/Effect.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

// A small feature with every kind of effect, for the store's tests.
namespace platform::fixtures {

struct CounterFeature {
    struct State {
        int count = 0;
        std::vector<int> log;
        std::optional<std::string> fact;
        bool operator==(const State&) const = default;
    };

    struct Increment {
        bool operator==(const Increment&) const = default;
    };
    struct Decrement {
        bool operator==(const Decrement&) const = default;
    };
    // Asks the fact client about the count off the main queue.
    struct FactRequested {
        bool operator==(const FactRequested&) const = default;
    };
    // Brings the fact client's answer back to the reducer, which alone writes it to the state.
    struct FactLoaded {
        std::string fact;
        bool operator==(const FactLoaded&) const = default;
    };
    // Increments one second later unless another one comes first.
    struct DelayedIncrement {
        bool operator==(const DelayedIncrement&) const = default;
    };
    // Increments one second later, beside any others scheduled.
    struct ScheduledIncrement {
        bool operator==(const ScheduledIncrement&) const = default;
    };
    // Stops pending DelayedIncrement and ScheduledIncrement effects alike, as both are registered
    // under "delayed".
    struct CancelDelayed {
        bool operator==(const CancelDelayed&) const = default;
    };
    struct Record {
        int value = 0;
        bool operator==(const Record&) const = default;
    };
    struct RecordOneTwoThree {
        bool operator==(const RecordOneTwoThree&) const = default;
    };
    // Starts an effect that sleeps for an hour, first sending an Increment when asked to.
    struct Park {
        bool sendFirst = false;
        bool operator==(const Park&) const = default;
    };
    struct Unpark {
        bool operator==(const Unpark&) const = default;
    };
    // Sends Increments as fast as it can until stopped.
    struct Flood {
        bool operator==(const Flood&) const = default;
    };
    struct Fail {
        bool operator==(const Fail&) const = default;
    };

    using Action =
        std::variant<Increment, Decrement, FactRequested, FactLoaded, DelayedIncrement, ScheduledIncrement,
                     CancelDelayed, Record, RecordOneTwoThree, Park, Unpark, Flood, Fail>;

    static constexpr auto delay = std::chrono::seconds(1);

    // A TestClock by default, so delays depend on the test's clock and not on real time. Effects
    // copy the pointer, which keeps the clock alive while they wait.
    std::shared_ptr<Clock> clock = std::make_shared<TestClock>();
    // Called on the effect's thread, so a replacement must not rely on the main queue. The default
    // answers 3 with "3 is a good number".
    std::function<std::string(int)> fact = [](int count) {
        return std::to_string(count) + " is a good number";
    };

    Effect<Action> reduce(State& state, const Action& action) {
        using E = Effect<Action>;
        return std::visit(
            [&](const auto& step) -> E {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<Step, Increment>) {
                    ++state.count;
                    return E::none();
                } else if constexpr (std::is_same_v<Step, Decrement>) {
                    --state.count;
                    return E::none();
                } else if constexpr (std::is_same_v<Step, FactRequested>) {
                    // The count is copied when the action is reduced, so later increments do not
                    // alter the question. A reference to `state` must not be captured, as the
                    // operation runs after reduce() has returned.
                    return E::run([fact = fact, count = state.count](Send<Action> send, std::stop_token) {
                        send(FactLoaded{fact(count)});
                    });
                } else if constexpr (std::is_same_v<Step, FactLoaded>) {
                    state.fact = step.fact;
                    return E::none();
                } else if constexpr (std::is_same_v<Step, DelayedIncrement>) {
                    // Each new one cancels whatever runs under "delayed". Two of these at 0 s and
                    // 0.4 s lead to a single Increment at 1.4 s.
                    return E::debounce("delayed", clock, delay, Increment{});
                } else if constexpr (std::is_same_v<Step, ScheduledIncrement>) {
                    // Registered without cancelling those in flight, so two of these started at 0
                    // s and 0.4 s give two Increments. A later DelayedIncrement still cancels
                    // them, because it shares the identifier.
                    return E::run([clock = clock](Send<Action> send, std::stop_token stop) {
                               clock->sleepFor(delay, stop);
                               send(Increment{});
                           })
                        .cancellable("delayed");
                } else if constexpr (std::is_same_v<Step, CancelDelayed>) {
                    return E::cancel("delayed");
                } else if constexpr (std::is_same_v<Step, Record>) {
                    state.log.push_back(step.value);
                    return E::none();
                } else if constexpr (std::is_same_v<Step, RecordOneTwoThree>) {
                    // Sends of a merged effect arrive in the order given, so the log gains 1, 2,
                    // 3.
                    return E::merge(E::send(Record{1}), E::send(Record{2}), E::send(Record{3}));
                } else if constexpr (std::is_same_v<Step, Park>) {
                    return E::run([clock = clock, sendFirst = step.sendFirst](Send<Action> send,
                                                                              std::stop_token stop) {
                               // Sent before the sleep, so a test can see that the effect has
                               // started while it is still parked.
                               if (sendFirst) send(Increment{});
                               clock->sleepFor(std::chrono::hours(1), stop);
                           })
                        .cancellable("park");
                } else if constexpr (std::is_same_v<Step, Unpark>) {
                    return E::cancel("park");
                } else if constexpr (std::is_same_v<Step, Flood>) {
                    // Has no identifier, so neither cancel action reaches it; it ends through its
                    // stop token, which must be checked on every round for the loop to return.
                    return E::run([](Send<Action> send, std::stop_token stop) {
                        while (!stop.stop_requested()) {
                            send(Increment{});
                            std::this_thread::yield();
                        }
                    });
                } else {
                    // Handles Fail, the one alternative left. A new action without its own branch
                    // would also end up here and throw.
                    return E::run(
                        [](Send<Action>, std::stop_token) { throw std::runtime_error("disk full"); });
                }
            },
            action);
    }
};

// Gives, for example, count=2 log=[1,3] fact="x". The quotes tell a fact that reads none from a
// missing one.
inline std::string describe(const CounterFeature::State& state) {
    std::string text = "count=" + std::to_string(state.count) + " log=[";
    for (std::size_t index = 0; index < state.log.size(); ++index)
        text += (index == 0 ? "" : ",") + std::to_string(state.log[index]);
    return text + "] fact=" + (state.fact ? '"' + *state.fact + '"' : std::string("none"));
}

// Actions without such an overload are printed by their type name; this one and Record have one so
// that their values show.
inline std::string describe(const CounterFeature::FactLoaded& action) {
    return "FactLoaded(\"" + action.fact + "\")";
}

inline std::string describe(const CounterFeature::Record& action) {
    return "Record(" + std::to_string(action.value) + ")";
}

} // namespace platform::fixtures
