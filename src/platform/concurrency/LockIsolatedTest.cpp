/*
 * Checks that a read-modify-write inside withValue is atomic across threads and that the body's
 * result comes back.
 */
#include "platform/concurrency/LockIsolated.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(LockIsolatedTest, ReadModifyWriteFromManyThreadsLosesNoUpdate) {
    LockIsolated<int> counter(0);
    {
        // A jthread joins when destroyed, so this scope ends only after all 8 threads have done
        // their 1000 increments and the count is final.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 8; ++thread) {
            threads.emplace_back([&] {
                for (int index = 0; index < 1000; ++index)
                    counter.withValue([](int& value) { ++value; });
            });
        }
    }
    EXPECT_EQ(counter.value(), 8000);
}

TEST(LockIsolatedTest, WithValueReturnsTheBodysResultAndSetValueReplaces) {
    LockIsolated<std::vector<int>> values;
    values.setValue({1, 2});
    const auto size = values.withValue([](auto& vector) {
        vector.push_back(3);
        return vector.size();
    });
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(values.value(), (std::vector{1, 2, 3}));
}

} // namespace
} // namespace platform
