/*
 * Checks how dependency values are looked up, overridden and restored. The tests read keys through
 * dependency<Key>() and expect either the default of the current context or the value set by the
 * innermost scope still alive. The two keys defined here give a different value per context, so a
 * result shows where it came from. Context and built defaults outlast the code that set them, so
 * the fixture puts the context back and the test that counts builds resets the defaults first.
 */
#include "platform/dependencies/DependencyValues.h"

#include "platform/concurrency/TestClock.h"
#include "platform/dependencies/ClockKey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct Greeter {
    std::function<std::string()> greet;
};

struct GreeterKey {
    using Value = Greeter;
    // Counts live and test builds together and is never set back to zero, so a test must compare
    // it with an earlier reading, not with a fixed number.
    static inline std::atomic<int> builds = 0;
    static Value liveValue() {
        ++builds;
        return {[] { return std::string("live"); }};
    }
    static Value testValue() {
        ++builds;
        return {[] { return std::string("test"); }};
    }
};

// 1 means the live default and 2 the test default; the tests override with other numbers so that
// an override cannot be mistaken for either.
struct NumberKey {
    using Value = int;
    static Value liveValue() { return 1; }
    static Value testValue() { return 2; }
};

Greeter greeting(std::string text) {
    return {[text] { return text; }};
}

class DependencyValuesTest : public testing::Test {
protected:
    // The context is not tied to a scope: without this, the test that switches to live would leave
    // later tests reading live defaults.
    void TearDown() override { setDependencyContext(DependencyContext::test); }
};

TEST_F(DependencyValuesTest, UnsetKeysReadAsTheDefaultOfTheContext) {
    EXPECT_EQ(dependency<GreeterKey>().greet(), "test");
    setDependencyContext(DependencyContext::live);
    EXPECT_EQ(dependency<GreeterKey>().greet(), "live");
    EXPECT_EQ(dependency<NumberKey>(), 1);
}

TEST_F(DependencyValuesTest, DefaultsAreBuiltOnceUntilReset) {
    resetDependencyDefaults();
    // Read after the reset, so the next lookup has to build. Two lookups then add one build, and a
    // second reset adds one more.
    const int before = GreeterKey::builds;
    dependency<GreeterKey>();
    dependency<GreeterKey>();
    EXPECT_EQ(GreeterKey::builds, before + 1);

    resetDependencyDefaults();
    dependency<GreeterKey>();
    EXPECT_EQ(GreeterKey::builds, before + 2);
}

TEST_F(DependencyValuesTest, ScopesOverrideAndRestoreInNestingOrder) {
    {
        DependencyScope outer([](DependencyValues& values) {
            values.set<GreeterKey>(greeting("outer"));
            values.set<NumberKey>(10);
        });
        EXPECT_EQ(dependency<GreeterKey>().greet(), "outer");
        {
            DependencyScope inner([](DependencyValues& values) {
                // A scope starts from the values in force, so it sees the outer override.
                EXPECT_EQ(values.get<NumberKey>(), 10);
                // Only the greeter is replaced here, so NumberKey still reads 10 inside the inner
                // scope. When that scope ends the greeter falls back to "outer", not to the
                // default.
                values.set<GreeterKey>(greeting("inner"));
            });
            EXPECT_EQ(dependency<GreeterKey>().greet(), "inner");
            EXPECT_EQ(dependency<NumberKey>(), 10);
        }
        EXPECT_EQ(dependency<GreeterKey>().greet(), "outer");
    }
    EXPECT_EQ(dependency<GreeterKey>().greet(), "test");
    EXPECT_EQ(dependency<NumberKey>(), 2);
}

TEST_F(DependencyValuesTest, ScopeRestoresWhenTheOperationThrows) {
    // The override of 5 must be gone once the exception has left withDependencies, so the last
    // read gives the test default 2. The operation names its return type because a body that only
    // throws would be deduced as void.
    EXPECT_THROW(withDependencies([](DependencyValues& values) { values.set<NumberKey>(5); },
                                  []() -> int { throw std::runtime_error("failed"); }),
                 std::runtime_error);
    EXPECT_EQ(dependency<NumberKey>(), 2);
}

TEST_F(DependencyValuesTest, WithDependenciesReturnsTheOperationsResult) {
    // The operation runs while the override is in force: 7 * 6 gives 42, where the test default
    // would give 12.
    const auto result = withDependencies([](DependencyValues& values) { values.set<NumberKey>(7); },
                                         [] { return dependency<NumberKey>() * 6; });
    EXPECT_EQ(result, 42);
}

TEST_F(DependencyValuesTest, OverridesReachOtherThreads) {
    DependencyScope scope([](DependencyValues& values) { values.set<NumberKey>(99); });
    int seen = 0;
    // join() finishes the write to `seen` before it is read, so a plain int is enough.
    std::thread([&] { seen = dependency<NumberKey>(); }).join();
    EXPECT_EQ(seen, 99);
}

TEST_F(DependencyValuesTest, ACopiedValueOutlivesTheScopeThatSetIt) {
    Greeter kept;
    {
        DependencyScope scope([](DependencyValues& values) { values.set<GreeterKey>(greeting("kept")); });
        // The greeter's function owns its captured text, so it still answers after the scope has
        // put the old value back.
        kept = dependency<GreeterKey>();
    }
    EXPECT_EQ(kept.greet(), "kept");
}

TEST_F(DependencyValuesTest, CurrentIsASnapshot) {
    // Taken before the scope opens, so it goes on answering 2 while a fresh current() answers 3.
    const auto snapshot = DependencyValues::current();
    DependencyScope scope([](DependencyValues& values) { values.set<NumberKey>(3); });
    EXPECT_EQ(snapshot.get<NumberKey>(), 2);
    EXPECT_EQ(DependencyValues::current().get<NumberKey>(), 3);
}

TEST_F(DependencyValuesTest, ReadersRacingAScopeSeeOldOrNewValue) {
    std::atomic<bool> done = false;
    std::atomic<int> unexpected = 0;
    // Declared after the two atomics, so the threads that refer to them are joined before those
    // are destroyed.
    std::vector<std::jthread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&] {
            while (!done) {
                const auto value = dependency<NumberKey>();
                if (value != 2 && value != 8) ++unexpected;
            }
        });
    }
    for (int round = 0; round < 500; ++round) {
        DependencyScope scope([](DependencyValues& values) { values.set<NumberKey>(8); });
    }
    // Must come before clear(), which joins each jthread: the readers loop until they see this
    // flag.
    done = true;
    readers.clear();
    EXPECT_EQ(unexpected, 0);
}

TEST_F(DependencyValuesTest, TestClockDefaultIsSharedWithinATestAndFreshAfterAReset) {
    const auto clock = std::dynamic_pointer_cast<TestClock>(dependency<ClockKey>());
    ASSERT_TRUE(clock);
    // Advancing the clock through one pointer shows in the next lookup only if both lookups give
    // the same clock. After the reset a new one starts at defaultStart again.
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(dependency<ClockKey>()->now(), TestClock::defaultStart + std::chrono::seconds(5));

    resetDependencyDefaults();
    EXPECT_EQ(dependency<ClockKey>()->now(), TestClock::defaultStart);
}

} // namespace
} // namespace platform
