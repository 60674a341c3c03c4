#pragma once

namespace orvell {

// One visitor of a variant's cases made of one lambda per case.
template <typename... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

// Clang before 17 deduces no template arguments of an aggregate from its initialisers.
template <typename... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace orvell
