#include "plintha/protocols/StaticSetupable.h"

#include <gtest/gtest.h>

namespace plintha {
namespace {

struct Configured {
    static inline int setups = 0;
    static void setup() { ++setups; }
};

struct Plain {};

struct InstanceSetup {
    void setup() {}
};

template <StaticSetupable T>
void setUp() {
    T::setup();
}

static_assert(StaticSetupable<Configured>);
static_assert(!StaticSetupable<Plain>);
static_assert(!StaticSetupable<InstanceSetup>);

TEST(StaticSetupableTest, SetsUpThroughTheType) {
    setUp<Configured>();
    EXPECT_EQ(Configured::setups, 1);
}

} // namespace
} // namespace plintha
