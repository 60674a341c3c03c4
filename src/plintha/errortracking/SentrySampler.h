#pragma once

#include <functional>

namespace plintha {

// Decides which traces are recorded: each one with the probability of the rate, by a draw in
// [0, 1) that falls below it.
class SentrySampler {
public:
    using Draws = std::function<double()>;

    // A rate above 1 records everything; below 0, or not a number, nothing.
    SentrySampler(double rate, Draws draws);

    double rate() const { return rate_; }
    bool sample() const;

    // Uniform draws in [0, 1) from a generator seeded by the system, safe from any thread.
    static Draws uniformDraws();

private:
    double rate_;
    Draws draws_;
};

} // namespace plintha
