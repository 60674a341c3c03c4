/*
 * Exercises a channel from both ends: values sent before close still arrive, and a reader then
 * ends with an empty optional on close but with CancellationError on a stop request. The threaded
 * tests run the reader in a Task and join it before looking at what it wrote, so their plain
 * locals need no lock.
 */
#include "platform/concurrency/AsyncChannel.h"

#include "platform/concurrency/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(AsyncChannelTest, ClosingStillDeliversWhatWasSentThenEnds) {
    AsyncChannel<std::string> channel;
    EXPECT_TRUE(channel.send("a"));
    EXPECT_TRUE(channel.send("b"));
    channel.close();

    EXPECT_FALSE(channel.send("after close"));
    EXPECT_TRUE(channel.isClosed());
    EXPECT_EQ(channel.next({}), "a");
    EXPECT_EQ(channel.next({}), "b");
    // Asked twice, because the end has to be a lasting state and not a one-time signal.
    EXPECT_EQ(channel.next({}), std::nullopt);
    EXPECT_EQ(channel.next({}), std::nullopt);
}

TEST(AsyncChannelTest, ConsumerReceivesEveryValueInOrderUntilClose) {
    AsyncChannel<int> channel;
    std::vector<int> received;
    Task consumer([&](std::stop_token stop) {
        while (auto value = channel.next(stop))
            received.push_back(*value);
    });
    for (int index = 0; index < 1000; ++index)
        channel.send(index);
    channel.close();
    consumer.join();

    ASSERT_EQ(received.size(), 1000u);
    for (int index = 0; index < 1000; ++index)
        EXPECT_EQ(received[index], index);
}

TEST(AsyncChannelTest, CloseWakesAWaitingConsumer) {
    AsyncChannel<int> channel;
    std::latch waiting(1);
    // Starts as 7 so that the empty optional checked below can only come from next().
    std::optional<int> result = 7;
    Task consumer([&](std::stop_token stop) {
        waiting.count_down();
        result = channel.next(stop);
    });
    // The latch shows only that the thread is about to call next(), so close may land before or
    // during the wait; either way it must end.
    waiting.wait();
    channel.close();
    consumer.join();
    EXPECT_EQ(result, std::nullopt);
}

TEST(AsyncChannelTest, StopWakesAWaitingConsumerWithCancellation) {
    AsyncChannel<int> channel;
    std::latch waiting(1);
    std::atomic<bool> cancelled = false;
    Task consumer([&](std::stop_token stop) {
        waiting.count_down();
        try {
            channel.next(stop);
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    waiting.wait();
    consumer.cancel();
    consumer.join();
    EXPECT_TRUE(cancelled);
}

TEST(AsyncChannelTest, AStoppedConsumerTakesNothingMore) {
    AsyncChannel<int> channel;
    channel.send(1);
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(channel.next(source.get_token()), CancellationError);
    // The 1 is still there, so the stopped call threw without taking it.
    EXPECT_EQ(channel.next({}), 1);
}

} // namespace
} // namespace platform
