/*
 * Tests typed reads, delivery through a main queue that is drained by hand, and the fresh map that
 * a dependency reset brings.
 */
#include "platform/defaults/SharedValues.h"

#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SharedValuesTest, ValuesReadOnlyAsTheirOwnType) {
    SharedValues values;
    values.set("isMenuPresented", true);
    values.set("tab", "general");
    values.set("count", 2);

    EXPECT_EQ(values.boolValue("isMenuPresented"), true);
    EXPECT_EQ(values.stringValue("tab"), "general");
    EXPECT_EQ(values.integerValue("count"), 2);
    // The next three keys exist with another type, so a getter that converted true to 1 would fail
    // here.
    EXPECT_EQ(values.boolValue("tab"), std::nullopt);
    EXPECT_EQ(values.integerValue("isMenuPresented"), std::nullopt);
    EXPECT_EQ(values.stringValue("count"), std::nullopt);
    EXPECT_EQ(values.value("missing"), std::nullopt);

    values.remove("tab");
    EXPECT_EQ(values.value("tab"), std::nullopt);
}

TEST(SharedValuesTest, ObserversHearOfChangesOnTheMainQueue) {
    auto& mainQueue = static_cast<ManualMainQueue&>(MainQueue::shared());
    SharedValues values;
    std::vector<std::optional<SharedValue>> heard;
    auto observation = values.observe("tab", [&](const auto& value) { heard.push_back(value); });

    values.set("tab", "general");
    // An equal value is no change and "other" has no observer, so only one delivery is queued so
    // far.
    values.set("tab", "general");
    values.set("other", true);
    EXPECT_TRUE(heard.empty());
    mainQueue.drain();
    values.remove("tab");
    mainQueue.drain();
    EXPECT_EQ(heard, (std::vector<std::optional<SharedValue>>{"general", std::nullopt}));

    values.set("tab", "channels");
    // The delivery of "channels" is already queued. Cancelling clears the entry's active flag, so
    // drain() skips the callback and the count stays at 2.
    observation.cancel();
    mainQueue.drain();
    EXPECT_EQ(heard.size(), 2u);
}

TEST(SharedValuesTest, EveryTestStartsWithNoFlags) {
    const auto first = dependency<SharedValuesKey>();
    first->set("tab", "general");
    EXPECT_EQ(dependency<SharedValuesKey>()->stringValue("tab"), "general");

    // The old map is still held by `first` with "tab" set, so an empty read must come from a
    // different map.
    resetDependencyDefaults();
    EXPECT_EQ(dependency<SharedValuesKey>()->value("tab"), std::nullopt);
}

} // namespace
} // namespace platform
