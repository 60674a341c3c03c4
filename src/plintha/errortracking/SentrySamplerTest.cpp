#include "plintha/errortracking/SentrySampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace plintha {
namespace {

struct SamplingCase {
    double rate;
    double draw;
    bool isSampled;

    friend std::ostream& operator<<(std::ostream& stream, const SamplingCase& example) {
        return stream << "rate " << example.rate << ", draw " << example.draw;
    }
};

class SentrySamplerDecision : public testing::TestWithParam<SamplingCase> {};

TEST_P(SentrySamplerDecision, SamplesADrawBelowTheRate) {
    const auto& example = GetParam();
    const SentrySampler sampler(example.rate, [draw = example.draw] { return draw; });
    EXPECT_EQ(sampler.sample(), example.isSampled);
}

INSTANTIATE_TEST_SUITE_P(Draws, SentrySamplerDecision,
                         testing::Values(SamplingCase{0.25, 0.0, true}, SamplingCase{0.25, 0.2499, true},
                                         SamplingCase{0.25, 0.25, false}, SamplingCase{0.25, 0.9, false},
                                         SamplingCase{1.0, 0.9999, true}, SamplingCase{0.0, 0.0, false},
                                         SamplingCase{2.0, 0.9999, true}, SamplingCase{-1.0, 0.0, false},
                                         SamplingCase{std::numeric_limits<double>::quiet_NaN(), 0.0, false}));

TEST(SentrySampler, HoldsTheRateToItsRange) {
    EXPECT_EQ(SentrySampler(2.0, {}).rate(), 1.0);
    EXPECT_EQ(SentrySampler(-0.5, {}).rate(), 0.0);
    EXPECT_EQ(SentrySampler(std::nan(""), {}).rate(), 0.0);
    EXPECT_EQ(SentrySampler(0.25, {}).rate(), 0.25);
}

TEST(SentrySampler, UniformDrawsRecordAboutTheRate) {
    const SentrySampler sampler(0.25, SentrySampler::uniformDraws());
    constexpr int draws = 20'000;
    int sampled = 0;
    for (int draw = 0; draw < draws; ++draw) {
        if (sampler.sample()) ++sampled;
    }
    // Twenty thousand draws put the share within 0.02 of the rate far beyond any chance of failing.
    EXPECT_NEAR(static_cast<double>(sampled) / draws, 0.25, 0.02);
}

TEST(SentrySampler, UniformDrawsStayBelowOne) {
    const auto draws = SentrySampler::uniformDraws();
    for (int draw = 0; draw < 10'000; ++draw) {
        const double value = draws();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
}

} // namespace
} // namespace plintha
