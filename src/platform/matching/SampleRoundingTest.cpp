#include "platform/matching/SampleRounding.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

TEST(SampleRoundingTest, RoundsHalfAwayFromZeroAndClampsTo16Bits) {
    struct Case {
        float value;
        std::int16_t sample;
    };
    for (const auto& [value, sample] : {
             Case{0.0F, 0},
             // The float just under a half, which a half added in float arithmetic rounds up.
             Case{std::nextafter(0.5F, 0.0F), 0},
             Case{-std::nextafter(0.5F, 0.0F), 0},
             Case{0.5F, 1},
             Case{-0.5F, -1},
             Case{2.5F, 3},
             Case{-2.5F, -3},
             Case{1'000.49994F, 1'000},
             Case{32'766.5F, 32'767},
             Case{32'767.6F, 32'767},
             Case{40'000.0F, 32'767},
             Case{-32'768.4F, -32'768},
             Case{-1e9F, -32'768},
         })
        EXPECT_EQ(roundedSample(value), sample) << value;
}

} // namespace
} // namespace platform
