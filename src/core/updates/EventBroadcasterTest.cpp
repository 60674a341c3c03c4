/*
 * Checks delivery, the capacity limit and the end of a subscription. Events reach a stream's
 * buffer during broadcast itself, so they can be taken at once; only the removal of an ended
 * stream waits for the main queue, which the tests run by hand.
 */
#include "core/updates/EventBroadcaster.h"

#include "platform/concurrency/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvell {
namespace {

std::vector<int> taken(EventStream<int>& stream) {
    std::vector<int> events;
    // Tests whether an event came, not its value, so an event of 0 would not end the loop.
    while (const auto event = stream.next())
        events.push_back(*event);
    return events;
}

void drain() {
    // The cast is unchecked: the shared main queue has to be a ManualMainQueue when this runs.
    static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
}

TEST(EventBroadcasterTest, EverySubscriberGetsWhatIsBroadcastAfterItSubscribedInOrder) {
    EventBroadcaster<int> broadcaster;
    broadcaster.broadcast(0);
    auto first = broadcaster.stream();
    auto second = broadcaster.stream();
    for (int event : {1, 2, 3})
        broadcaster.broadcast(event);
    EXPECT_EQ(taken(first), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(taken(second), (std::vector<int>{1, 2, 3}));
}

TEST(EventBroadcasterTest, ABoundedSubscriberThatFallsBehindKeepsTheNewestEvents) {
    EventBroadcaster<int> broadcaster(32);
    auto stream = broadcaster.stream();
    for (int event = 1; event <= 40; ++event)
        broadcaster.broadcast(event);
    const auto events = taken(stream);
    ASSERT_EQ(events.size(), 32u);
    // From the 33rd event on, each one pushes out the oldest: 40 - 32 = 8 are dropped, so 9 comes
    // first.
    EXPECT_EQ(events.front(), 9);
    EXPECT_EQ(events.back(), 40);
}

TEST(EventBroadcasterTest, AnEndedStreamLeavesTheTableOnceTheMainQueueRuns) {
    EventBroadcaster<int> broadcaster;
    auto kept = broadcaster.stream();
    int wakeups = 0;
    kept.onEvent([&] { ++wakeups; });
    { auto ended = broadcaster.stream(); }
    // The ended stream has only posted its removal, so it still counts. The next broadcast finds
    // it in the table and skips it by its ended flag.
    EXPECT_EQ(broadcaster.subscriberCount(), 2u);
    broadcaster.broadcast(1);
    drain();
    EXPECT_EQ(broadcaster.subscriberCount(), 1u);
    broadcaster.broadcast(2);
    EXPECT_EQ(taken(kept), (std::vector<int>{1, 2}));
    EXPECT_EQ(wakeups, 2);
}

TEST(EventBroadcasterTest, AStreamThatOutlivesItsBroadcasterEndsQuietly) {
    EventStream<int> stream;
    {
        EventBroadcaster<int> broadcaster;
        stream = broadcaster.stream();
    }
    stream.cancel();
    // The posted removal holds the table weakly and finds it gone with the broadcaster, so it does
    // nothing.
    drain();
    EXPECT_EQ(stream.next(), std::nullopt);
}

} // namespace
} // namespace orvell
