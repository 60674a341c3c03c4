#include "plintha/errortracking/SentrySampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>

namespace plintha {

SentrySampler::SentrySampler(double rate, Draws draws)
    : rate_(std::isnan(rate) ? 0.0 : std::clamp(rate, 0.0, 1.0)), draws_(std::move(draws)) {}

bool SentrySampler::sample() const {
    return rate_ > 0.0 && draws_() < rate_;
}

SentrySampler::Draws SentrySampler::uniformDraws() {
    struct Generator {
        std::mutex mutex;
        std::mt19937_64 engine{std::random_device{}()};
        std::uniform_real_distribution<double> distribution{0.0, 1.0};
    };
    return [generator = std::make_shared<Generator>()] {
        std::lock_guard lock(generator->mutex);
        return generator->distribution(generator->engine);
    };
}

} // namespace plintha
