/*
 * Checks which observers get an event, on which thread, in what order, and what happens when
 * observations begin or end during delivery. Most tests use a bus of their own and record
 * "label:event" strings. Main-queue deliveries go through the shared ManualMainQueue, where they
 * wait until a test calls drain(), so a test can look at the state before and after. An
 * observation lasts only as long as its variable, which is why the tests keep even the ones they
 * never mention again.
 */
#include "platform/events/EventBus.h"

#include "platform/concurrency/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

class EventBusTest : public testing::Test {
protected:
    // The queue is shared between tests, so work left over from an earlier one is run off first.
    void SetUp() override { mainQueue().drain(); }

    // The reference cast throws std::bad_cast if the shared queue is not a ManualMainQueue.
    static ManualMainQueue& mainQueue() { return dynamic_cast<ManualMainQueue&>(MainQueue::shared()); }

    // An observation that records the names of the events it receives.
    EventObservation recording(const std::string& name, Delivery delivery, std::string label) {
        // The callback refers to this fixture, so the returned observation must end before the
        // fixture does; the tests hold it in a local variable.
        return bus.observe(name, delivery, [this, label = std::move(label)](const Event& event) {
            received.push_back(label + ":" + event.name);
        });
    }

    EventBus bus;
    std::vector<std::string> received;
};

TEST_F(EventBusTest, PostingThreadDeliveryHappensBeforePostReturnsWithObjectAndUserInfo) {
    std::optional<Event> seen;
    auto observation =
        bus.observe("TrackChanged", Delivery::postingThread, [&](const Event& event) { seen = event; });

    bus.post("TrackChanged", std::string("object"), {{"count", 3}});

    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->name, "TrackChanged");
    EXPECT_EQ(std::any_cast<std::string>(seen->object), "object");
    EXPECT_EQ(std::any_cast<int>(seen->userInfo.at("count")), 3);
    // Delivery on the posting thread leaves nothing behind on the main queue.
    EXPECT_EQ(mainQueue().pendingCount(), 0u);
}

TEST_F(EventBusTest, OnlyObserversOfTheNameReceiveItInTheOrderTheyWereAdded) {
    auto first = recording("A", Delivery::postingThread, "first");
    auto other = recording("B", Delivery::postingThread, "other");
    auto second = recording("A", Delivery::postingThread, "second");

    bus.post("A");

    EXPECT_EQ(received, (std::vector<std::string>{"first:A", "second:A"}));
}

TEST_F(EventBusTest, MainQueueDeliveryWaitsForTheQueueAndKeepsPostingOrder) {
    // Two observers share one label, so the expected A, B, A shows the posting order across
    // different names.
    auto observation = recording("A", Delivery::mainQueue, "main");
    auto also = recording("B", Delivery::mainQueue, "main");

    bus.post("A");
    bus.post("B");
    bus.post("A");
    EXPECT_TRUE(received.empty());

    mainQueue().drain();
    EXPECT_EQ(received, (std::vector<std::string>{"main:A", "main:B", "main:A"}));
}

TEST_F(EventBusTest, EventsPostedOnOtherThreadsAreDeliveredOnTheMainQueue) {
    std::vector<bool> onMainQueue;
    auto observation = bus.observe("A", Delivery::mainQueue,
                                   [&](const Event&) { onMainQueue.push_back(mainQueue().isCurrent()); });

    // join() makes sure the event is queued before the drain.
    std::thread([this] { bus.post("A"); }).join();
    mainQueue().drain();

    EXPECT_EQ(onMainQueue, std::vector<bool>{true});
}

TEST_F(EventBusTest, EndingAnObservationStopsDeliveryAlsoOfEventsAlreadyQueued) {
    auto observation = recording("A", Delivery::mainQueue, "main");
    bus.post("A");
    // Assigning an empty observation ends the old one. The first event is already queued by then
    // and the second is posted afterwards; neither may arrive.
    observation = EventObservation();
    mainQueue().drain();
    bus.post("A");
    mainQueue().drain();

    EXPECT_TRUE(received.empty());
}

TEST_F(EventBusTest, AnObservationEndedDuringDeliveryGetsNothingMore) {
    // Declared ahead of `first`, whose callback refers to it, but registered after it. `first`
    // therefore runs first and cancels `second` while that is still in the list being delivered.
    EventObservation second;
    auto first = bus.observe("A", Delivery::postingThread, [&](const Event&) {
        received.push_back("first");
        second.cancel();
    });
    second = recording("A", Delivery::postingThread, "second");

    bus.post("A");
    bus.post("A");

    EXPECT_EQ(received, (std::vector<std::string>{"first", "first"}));
}

TEST_F(EventBusTest, AnObserverMayEndItsOwnObservationFromItsCallback) {
    EventObservation self;
    int calls = 0;
    self = bus.observe("A", Delivery::postingThread, [&](const Event&) {
        ++calls;
        // This drops the bus's and the observation's hold on the running callback; the list copied
        // by post() keeps it alive until it returns.
        self = EventObservation();
    });

    bus.post("A");
    bus.post("A");

    EXPECT_EQ(calls, 1);
}

TEST_F(EventBusTest, ObserversAddedDuringDeliveryStartWithTheNextEvent) {
    std::vector<EventObservation> added;
    auto adder = bus.observe("A", Delivery::postingThread, [&](const Event&) {
        added.push_back(recording("A", Delivery::postingThread, "added"));
    });

    bus.post("A");
    EXPECT_TRUE(received.empty());
    // The first post added one observer, which now receives. The adder adds another during this
    // post, but that one would start with a third event, so just one entry is recorded.
    bus.post("A");
    EXPECT_EQ(received, std::vector<std::string>{"added:A"});
}

TEST_F(EventBusTest, CallbacksMayPostFurtherEvents) {
    // The inner post() locks the registry's mutex again, which works only because the outer one
    // released it before calling back.
    auto relay = bus.observe("A", Delivery::postingThread, [&](const Event&) { bus.post("B"); });
    auto observation = recording("B", Delivery::postingThread, "relayed");

    bus.post("A");

    EXPECT_EQ(received, std::vector<std::string>{"relayed:B"});
}

TEST_F(EventBusTest, AnObservationMayOutliveItsBus) {
    EventObservation observation;
    {
        EventBus local;
        observation = local.observe("A", Delivery::mainQueue, [](const Event&) {});
        local.post("A");
    }
    observation.cancel();
    // The queued entry still runs and is counted, but the cancelled observer's callback is not
    // called.
    EXPECT_EQ(mainQueue().drain(), 1u);
}

TEST_F(EventBusTest, SharedIsOneBus) {
    EXPECT_EQ(&EventBus::shared(), &EventBus::shared());
}

} // namespace
} // namespace platform
