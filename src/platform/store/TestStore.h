#pragma once

#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/store/Description.h"
#include "platform/store/EffectRunner.h"
#include "platform/store/Reducer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

enum class Exhaustivity { on, off };

// Runs a feature in a test and asserts every step of it. Each send and receive names the state
// change it expects by mutating a copy of the previous state; each action an effect sends must be
// received, in order; and when the test store ends no action may be left unasserted and no effect
// still running. Failures are reported at the line of the call.
//
// With exhaustivity off, a change only has to hold for what it mutates, receive skips actions
// that do not match, and what is left at the end is not reported.
//
// Effects run on real threads; receive and finish wait for them (bounded by the timeout) while
// draining the ManualMainQueue, and send and receive return only once the effects they cancelled
// have ended. Effects that sleep on a TestClock move when the test advances it; a test waits for
// a sleeper (TestClock::waitForSleepers) before advancing past its deadline.
template <Reducer Feature>
class TestStore {
public:
    using State = typename Feature::State;
    using Action = typename Feature::Action;
    using Change = std::function<void(State&)>;

    explicit TestStore(State initialState, Feature feature = Feature{},
                       std::source_location location = std::source_location::current())
        : feature_(std::move(feature)), state_(std::move(initialState)), location_(location),
          queue_(dynamic_cast<ManualMainQueue*>(&MainQueue::shared())) {
        if (queue_ == nullptr) throw std::logic_error("TestStore needs a ManualMainQueue as the main queue");
    }

    ~TestStore() { finish(location_); }

    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    const State& state() const { return state_; }

    void setExhaustivity(Exhaustivity exhaustivity) { exhaustivity_ = exhaustivity; }

    // How long receive and finish wait for effects in real time.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    void send(const Action& action, const Change& expectedChange = {},
              std::source_location location = std::source_location::current()) {
        reduceAndAssert(action, expectedChange, "send(" + description(action) + ")", location);
    }

    // Waits for the next action an effect sent and asserts that it equals `expected`.
    void receive(const Action& expected, const Change& expectedChange = {},
                 std::source_location location = std::source_location::current()) {
        receiveMatching([&](const Action& action) { return action == expected; }, description(expected),
                        expectedChange, location);
    }

    // Waits for the next action an effect sent and asserts that it is a `Case`, whatever its payload.
    template <class Case>
    void receive(const Change& expectedChange = {},
                 std::source_location location = std::source_location::current()) {
        receiveMatching([](const Action& action) { return std::holds_alternative<Case>(action); },
                        typeName(typeid(Case)), expectedChange, location);
    }

    // Reduces the actions effects send, without asserting them, until the state meets
    // `condition`: for effects that race one another, whose order a test must not rely on.
    template <class Condition>
    void receiveUntil(const Condition& condition,
                      std::source_location location = std::source_location::current()) {
        while (!condition(state_)) {
            if (!waitUntil([&] { return !received_.empty(); })) {
                fail(location, "The state did not reach the expected condition within " +
                                   std::to_string(timeout_.count()) + " ms: " + description(state_));
                return;
            }
            const Action action = std::move(received_.front());
            received_.pop_front();
            reduce(action, location);
        }
    }

    // Reduces every action received so far without asserting them or their changes.
    void skipReceivedActions(std::source_location location = std::source_location::current()) {
        queue_->drain();
        while (!received_.empty()) {
            const Action action = std::move(received_.front());
            received_.pop_front();
            reduce(action, location);
            queue_->drain();
        }
    }

    // Fails for actions received but not asserted and for effects still running, then cancels
    // what is left. The destructor calls it with the line that created the store.
    void finish(std::source_location location = std::source_location::current()) {
        if (finished_) return;
        finished_ = true;
        if (exhaustivity_ == Exhaustivity::on) {
            waitUntil([&] { return effects_.runningCount() == 0; });
            if (!received_.empty()) {
                std::string message = std::to_string(received_.size()) + " received action(s) not asserted:";
                for (const auto& action : received_)
                    message += "\n  " + description(action);
                fail(location, message);
            }
            if (effects_.runningCount() > 0) {
                fail(location,
                     std::to_string(effects_.runningCount()) +
                         " effect(s) still running; cancel them in the feature or receive what they "
                         "send before the test ends:" +
                         runningList());
            }
        }
        effects_.cancelAll();
        waitUntil([&] { return effects_.runningCount() == 0; });
    }

private:
    template <class Matches>
    void receiveMatching(const Matches& matches, const std::string& expected, const Change& expectedChange,
                         const std::source_location& location) {
        for (;;) {
            if (!waitUntil([&] { return !received_.empty(); })) {
                fail(location, "Expected to receive " + expected + ", but no action arrived within " +
                                   std::to_string(timeout_.count()) + " ms");
                return;
            }
            const Action action = std::move(received_.front());
            received_.pop_front();
            if (matches(action)) {
                reduceAndAssert(action, expectedChange, "receive(" + description(action) + ")", location);
                return;
            }
            reduce(action, location);
            if (exhaustivity_ == Exhaustivity::on) {
                fail(location, "Expected to receive " + expected + ", but received " + description(action));
                return;
            }
        }
    }

    // Effects the action cancelled have ended when this returns, so a TestClock advanced next
    // cannot wake a sleeper that is on its way out.
    void reduce(const Action& action, const std::source_location& location) {
        effects_.start(feature_.reduce(state_, action), deliver_, description(action));
        if (!waitUntil([&] { return effects_.cancelledCount() == 0; })) {
            fail(location, "A cancelled effect did not end within " + std::to_string(timeout_.count()) +
                               " ms; every wait in an effect must honour its stop token:" + runningList());
        }
    }

    std::string runningList() const {
        std::string list;
        for (const auto& effect : effects_.runningDescriptions())
            list += "\n  " + effect;
        return list;
    }

    void reduceAndAssert(const Action& action, const Change& expectedChange, const std::string& step,
                         const std::source_location& location) {
        State expected = state_;
        reduce(action, location);
        if (exhaustivity_ == Exhaustivity::off) expected = state_;
        if (expectedChange) expectedChange(expected);
        if (!(expected == state_)) {
            fail(location, "State after " + step + " differs from the expected change\n  expected: " +
                               description(expected) + "\n    actual: " + description(state_));
        }
    }

    template <class Condition>
    bool waitUntil(const Condition& condition) {
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        // Drains only when the condition asks for it: an action still queued when a cancellation
        // comes is dropped, as it would be in a live store.
        while (!condition()) {
            queue_->drain();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    static void fail(const std::source_location& location, const std::string& message) {
        ADD_FAILURE_AT(location.file_name(), static_cast<int>(location.line())) << message;
    }

    Feature feature_;
    State state_;
    std::source_location location_;
    ManualMainQueue* queue_;
    Exhaustivity exhaustivity_ = Exhaustivity::on;
    std::chrono::milliseconds timeout_{5000};
    bool finished_ = false;
    std::deque<Action> received_;
    std::function<void(Action)> deliver_ = [this](Action action) { received_.push_back(std::move(action)); };
    EffectRunner effects_;
};

} // namespace platform
