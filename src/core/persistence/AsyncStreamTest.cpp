/*
 * Checks forwardingStream and AsyncStream with a source the test scripts step by step. Values go
 * from the test into the source's channel, through the forwarding task into the stream's buffer,
 * and back to the test as consumer. The tests cover each way a stream can end: a failing or closed
 * source, finish, destruction and a stopped consumer. Reading the cancellation flag right after
 * the stream ends relies on termination waiting for the task.
 */
#include "core/persistence/AsyncStream.h"

#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/CancellationError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <vector>

namespace orvell {
namespace {

// Hands out what the test sends, then fails or ends as the test says.
class ScriptedSource {
public:
    // Runs on the forwarding task. A closed channel gives nullopt, the normal end; a negative step
    // throws as a failing source would; a cancellation is noted and passed on, so the task still
    // sees it.
    std::optional<int> next(std::stop_token stop) {
        try {
            auto step = steps.next(stop);
            if (!step) return std::nullopt;
            if (*step < 0) throw std::runtime_error("observation failed");
            return *step;
        } catch (const platform::CancellationError&) {
            sawCancellation = true;
            throw;
        }
    }

    // Negative values stand for a failure.
    platform::AsyncChannel<int> steps;
    // Atomic because the forwarding task writes it while the test thread may read it.
    std::atomic<bool> sawCancellation = false;
};

class AsyncStreamTest : public ::testing::Test {
protected:
    // Blocks until the stream ends, so a test must first close the source or make it fail.
    std::vector<int> valuesUntilEnd(AsyncStream<int>& stream) {
        std::vector<int> values;
        while (auto value = stream.next(running.get_token()))
            values.push_back(*value);
        return values;
    }

    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    // Never asked to stop, so its token stands for a consumer that keeps waiting.
    std::stop_source running;
};

// The 3 sent after the failure never arrives, because the task has left its loop by then; 1 and 2
// were already in the buffer and are still delivered.
TEST_F(AsyncStreamTest, AFailingSourceEndsTheStreamAfterItsValues) {
    auto stream = forwardingStream<int>(source);
    source->steps.send(1);
    source->steps.send(2);
    source->steps.send(-1);
    source->steps.send(3);

    EXPECT_EQ(valuesUntilEnd(stream), (std::vector{1, 2}));
}

// All 5000 values are sent before the first read, so they must wait in the unbounded buffers.
// Closing the source lets the loop end after the last one.
TEST_F(AsyncStreamTest, ASlowConsumerReceivesEveryValueInOrder) {
    auto stream = forwardingStream<int>(source);
    std::vector<int> sent;
    for (int value = 0; value < 5000; ++value) {
        source->steps.send(value);
        sent.push_back(value);
    }
    source->steps.close();

    EXPECT_EQ(valuesUntilEnd(stream), sent);
}

TEST_F(AsyncStreamTest, FinishingTheStreamCancelsItsTask) {
    auto stream = forwardingStream<int>(source);
    source->steps.send(1);
    ASSERT_EQ(stream.next(running.get_token()), 1);

    stream.finish();

    EXPECT_TRUE(source->sawCancellation);
    EXPECT_EQ(stream.next(running.get_token()), std::nullopt);
}

// The move empties the first stream's handler, so the task keeps running until the scope destroys
// the stream that took it over.
TEST_F(AsyncStreamTest, DroppingTheStreamCancelsItsTask) {
    {
        auto stream = forwardingStream<int>(source);
        auto moved = std::move(stream);
        EXPECT_FALSE(source->sawCancellation);
    }
    EXPECT_TRUE(source->sawCancellation);
}

// The stream terminates before the error reaches the caller, so the value sent afterwards goes
// nowhere and the next read reports the end.
TEST_F(AsyncStreamTest, ACancelledConsumerEndsTheStream) {
    auto stream = forwardingStream<int>(source);
    std::stop_source cancelled;
    cancelled.request_stop();

    EXPECT_THROW(stream.next(cancelled.get_token()), platform::CancellationError);

    EXPECT_TRUE(source->sawCancellation);
    source->steps.send(1);
    EXPECT_EQ(stream.next(running.get_token()), std::nullopt);
}

// Uses a hand-made source that gives 7 and then ends. The handler is taken out before it runs, so
// the later finish finds none and the count stays at 1.
TEST_F(AsyncStreamTest, TheTerminationHandlerRunsOnceWhenTheStreamEnds) {
    int terminations = 0;
    bool ended = false;
    AsyncStream<int> stream(
        [&](std::stop_token) -> std::optional<int> {
            if (ended) return std::nullopt;
            ended = true;
            return 7;
        },
        [&] { ++terminations; });

    EXPECT_EQ(stream.next(running.get_token()), 7);
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(stream.next(running.get_token()), std::nullopt);
    stream.finish();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(AsyncStream<int>::finished().next(running.get_token()), std::nullopt);
}

} // namespace
} // namespace orvell
