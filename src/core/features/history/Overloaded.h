#pragma once

namespace orvell {

// One visitor of a variant's cases made of one lambda per case.
template <typename... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

} // namespace orvell
