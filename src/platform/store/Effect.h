#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/store/EffectID.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// How a running effect hands actions back to its store. Safe to call from the effect's thread;
// each action is queued for the main queue and dropped if the effect is cancelled before it
// arrives. Copyable, so an operation can pass it on to callbacks that run while it waits.
template <class Action>
class Send {
public:
    explicit Send(std::function<void(Action)> post) : post_(std::move(post)) {}

    void operator()(Action action) const { post_(std::move(action)); }

private:
    std::function<void(Action)> post_;
};

// The work a reducer asks for besides changing the state: a list of sends, runs and
// cancellations that the store starts in order as soon as the reducer returns.
template <class Action>
class Effect {
public:
    // Runs off the main queue. Every wait inside must honour `stop` (Clock::sleepFor does), for
    // cancellation and the store's destructor wait for the operation to return. A CancellationError
    // is the normal end of a cancelled operation; any other escaping exception is reported as an
    // issue, so operations catch the failures they expect.
    using Operation = std::function<void(Send<Action> send, std::stop_token stop)>;

    struct SendWork {
        Action action;
    };
    struct RunWork {
        Operation operation;
    };
    struct CancelWork {
        EffectID id;
    };
    struct Item {
        std::variant<SendWork, RunWork, CancelWork> work;
        // The identifiers a cancellation matches this item by.
        std::vector<EffectID> ids;
    };

    Effect() = default;

    static Effect none() { return {}; }

    // Delivers `action` to the store through the main queue, after the current action.
    static Effect send(Action action) { return Effect(Item{SendWork{std::move(action)}, {}}); }

    static Effect run(Operation operation) { return Effect(Item{RunWork{std::move(operation)}, {}}); }

    // Cancels every running effect registered under `id`; actions they already sent but that have
    // not yet arrived are dropped too.
    static Effect cancel(EffectID id) { return Effect(Item{CancelWork{std::move(id)}, {}}); }

    // Starts the effects side by side. Their sends arrive in the order given.
    template <std::same_as<Effect>... Effects>
    static Effect merge(Effects... effects) {
        Effect merged;
        (merged.append(std::move(effects)), ...);
        return merged;
    }

    static Effect merge(std::vector<Effect> effects) {
        Effect merged;
        for (auto& effect : effects)
            merged.append(std::move(effect));
        return merged;
    }

    // Sends `action` once `delay` has passed on `clock` without another debounce under `id`.
    // The delay counts from when the reducer returns this effect.
    static Effect debounce(EffectID id, std::shared_ptr<Clock> clock, Clock::Duration delay, Action action) {
        const auto deadline = clock->now() + delay;
        return run([clock = std::move(clock), deadline, action = std::move(action)](Send<Action> send,
                                                                                    std::stop_token stop) {
                   clock->sleepUntil(deadline, stop);
                   send(action);
               })
            .cancellable(std::move(id), true);
    }

    // Sends `tick` every `interval` on `clock` until cancelled, the first one interval after the
    // reducer returns this effect. Ticks keep to that rhythm however long delivery takes.
    static Effect timer(std::shared_ptr<Clock> clock, Clock::Duration interval, Action tick) {
        const auto start = clock->now();
        return run([clock = std::move(clock), start, interval, tick = std::move(tick)](Send<Action> send,
                                                                                       std::stop_token stop) {
            for (auto deadline = start + interval;; deadline += interval) {
                clock->sleepUntil(deadline, stop);
                send(tick);
            }
        });
    }

    // Registers this effect's sends and runs under `id`. With `cancelInFlight`, effects already
    // running under `id` are cancelled first, so at most one runs at a time.
    Effect cancellable(EffectID id, bool cancelInFlight = false) && {
        for (auto& item : items_) {
            if (!std::holds_alternative<CancelWork>(item.work)) item.ids.push_back(id);
        }
        if (!cancelInFlight) return std::move(*this);
        Effect cancelFirst = cancel(std::move(id));
        cancelFirst.append(std::move(*this));
        return cancelFirst;
    }

    // Turns a child feature's effect into its parent's, embedding each action the child sends.
    template <class Embed>
    auto map(Embed embed) && -> Effect<std::invoke_result_t<Embed&, Action>> {
        using Parent = std::invoke_result_t<Embed&, Action>;
        Effect<Parent> mapped;
        for (auto& item : items_) {
            mapped.items_.push_back(typename Effect<Parent>::Item{
                std::visit(
                    [&](auto& work) -> decltype(Effect<Parent>::Item::work) {
                        using Work = std::decay_t<decltype(work)>;
                        if constexpr (std::is_same_v<Work, SendWork>) {
                            return typename Effect<Parent>::SendWork{embed(std::move(work.action))};
                        } else if constexpr (std::is_same_v<Work, RunWork>) {
                            return typename Effect<Parent>::RunWork{
                                [operation = std::move(work.operation), embed](Send<Parent> send,
                                                                               std::stop_token stop) {
                                    operation(Send<Action>([send, embed](Action action) mutable {
                                                  send(embed(std::move(action)));
                                              }),
                                              stop);
                                }};
                        } else {
                            return typename Effect<Parent>::CancelWork{std::move(work.id)};
                        }
                    },
                    item.work),
                std::move(item.ids)});
        }
        return mapped;
    }

    // What the store starts, in order.
    std::vector<Item> items() && { return std::move(items_); }

private:
    template <class>
    friend class Effect;

    explicit Effect(Item item) { items_.push_back(std::move(item)); }

    void append(Effect effect) {
        for (auto& item : effect.items_)
            items_.push_back(std::move(item));
    }

    std::vector<Item> items_;
};

} // namespace platform
