#pragma once

#include "platform/store/Effect.h"

#include <concepts>

namespace platform {

// What a store runs: a type with a value `State`, an `Action` variant and a member `reduce`, so a
// feature can keep the dependencies it read when it was created (dependency<Key>() in its
// constructor or member initialisers); its effects capture copies of them.
//
//     struct CounterFeature {
//         struct State { int count = 0; bool operator==(const State&) const = default; };
//         struct Increment { bool operator==(const Increment&) const = default; };
//         using Action = std::variant<Increment>;
//         Effect<Action> reduce(State& state, const Action& action);
//     };
template <class Feature>
concept Reducer = std::equality_comparable<typename Feature::State> &&
    std::copyable<typename Feature::State> && std::equality_comparable<typename Feature::Action> &&
    std::copyable<typename Feature::Action> &&
    requires(Feature& feature, typename Feature::State& state, const typename Feature::Action& action) {
    { feature.reduce(state, action) } -> std::same_as<Effect<typename Feature::Action>>;
};

} // namespace platform
