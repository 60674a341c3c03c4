#pragma once

#include "core/channels/framework/OutputChannel.h"
#include "core/channels/framework/PublishFailure.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/events/AppEvents.h"
#include "core/persistence/ChannelPublicationPersistence.h"
#include "core/persistence/OutboxPersistence.h"
#include "core/persistence/RecognitionPersistence.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "core/publishing/PublishingService.h"
#include "platform/concurrency/LockIsolated.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "platform/log/CapturingSystemLog.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <any>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace orvell::testing {

// A service error of any kind.
class FakeServiceError : public std::runtime_error, public ClassifiedError {
public:
    // The message is what what() returns, while the kind is reported through ClassifiedError, so
    // the same object can be caught as either base.
    FakeServiceError(std::string message, PublishFailureKind kind)
        : std::runtime_error(std::move(message)), kind_(kind) {}
    PublishFailure publishFailure() const override { return {.kind = kind_}; }

private:
    PublishFailureKind kind_;
};

// A channel of any type that records each write. A write takes the next queued outcome; with none
// queued it succeeds and, like the real channels, stores the listen's publication. Thread-safe.
class RecordingChannel final : public OutputChannel {
public:
    // Runs inside write() before the outcome, outside the channel's lock.
    using WriteHook = std::function<void(const TrackWithContext& track, std::stop_token stop)>;

    RecordingChannel(ChannelType type, ChannelInstanceID instanceID, std::string displayName,
                     ChannelInstance::Configuration config, ChannelPublicationPersistence publications)
        : OutputChannel(std::move(instanceID), std::move(displayName), std::move(config)), type_(type),
          publications_(std::move(publications)) {}

    ChannelType channelType() const override { return type_; }
    bool isConfigured() const override { return true; }
    std::optional<int> publishBatchLimit() const override { return batchLimit_; }
    std::vector<ChannelTrackAction> trackActions() const override { return {}; }

    // The write is recorded before the hook or a failure can end it, so writes() also lists
    // attempts that threw. The steps are: record, hook, outcome, store.
    void write(const TrackWithContext& track, std::stop_token stop) const override {
        WriteHook hook;
        {
            std::lock_guard lock(mutex_);
            writes_.push_back(track.listen.id);
            ++activeWrites_;
            // The peak number of overlapping writes: two writes inside the hook at once give 2,
            // while the same two one after the other give 1.
            maxActiveWrites_ = std::max(maxActiveWrites_, activeWrites_);
            // The hook is copied under the lock and called after its release, so it can block, let
            // other writes in or call writes() without deadlock. Replacing the hook does not
            // affect a write that has already taken its copy.
            hook = hook_;
        }
        // Both exits call this, so a write that throws from the hook, the outcome or the store
        // still lowers the active count. Without that, later peaks would be too high.
        const auto leave = [this] {
            std::lock_guard lock(mutex_);
            --activeWrites_;
        };
        try {
            if (hook) hook(track, stop);
            // A hook that throws ends the write here, which leaves the queued outcome for the next
            // write. A null pointer means success.
            if (auto failure = nextFailure()) std::rethrow_exception(failure);
            // Reached when nothing has thrown, so a failed write leaves no publication. The post
            // identifier is the same for every write and cannot tell two publications apart.
            if (storesPublication_)
                publications_.store(track.listen.id, instanceID(), "post-1", std::nullopt);
        } catch (...) {
            leave();
            throw;
        }
        leave();
    }

    void setBatchLimit(std::optional<int> limit) { batchLimit_ = limit; }
    // Like the Files channel, which keeps no publication record.
    void setStoresPublication(bool storesPublication) { storesPublication_ = storesPublication; }

    template <class Error>
    void failNextWrite(Error error) {
        std::lock_guard lock(mutex_);
        failures_.push_back(std::make_exception_ptr(std::move(error)));
    }
    template <class Error>
    void failEveryWrite(Error error) {
        std::lock_guard lock(mutex_);
        failEvery_ = std::make_exception_ptr(std::move(error));
    }
    // Clears the standing failure but keeps queued ones, so a write after this can still throw if
    // failNextWrite() left an outcome behind.
    void stopFailing() {
        std::lock_guard lock(mutex_);
        failEvery_ = nullptr;
    }
    void setWriteHook(WriteHook hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

    // The listens of every write, in call order.
    std::vector<platform::UUID> writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    int maxActiveWrites() const {
        std::lock_guard lock(mutex_);
        return maxActiveWrites_;
    }

private:
    // Takes from the front of the queue, so failures come out in the order they were added. It is
    // const because write() is, which is why the queue it pops from is mutable.
    std::exception_ptr nextFailure() const {
        std::lock_guard lock(mutex_);
        if (failures_.empty()) return failEvery_;
        auto failure = failures_.front();
        failures_.pop_front();
        return failure;
    }

    ChannelType type_;
    ChannelPublicationPersistence publications_;
    std::optional<int> batchLimit_;
    bool storesPublication_ = true;

    mutable std::mutex mutex_;
    mutable std::deque<std::exception_ptr> failures_;
    std::exception_ptr failEvery_;
    WriteHook hook_;
    mutable std::vector<platform::UUID> writes_;
    mutable int activeWrites_ = 0;
    mutable int maxActiveWrites_ = 0;
};

// A service over a real history database, a registry holding the channels the test adds (all
// enabled, in the order added) and the test clock. The service is made on first use, with the
// clients as the test left them.
class PublishingServiceTest : public PersistenceTest {
protected:
    ~PublishingServiceTest() override {
        // The service goes first, so that anything it queues while ending is drained too. This
        // runs in the destructor body because queued callbacks may use fixture members, which are
        // still alive here.
        service_.reset();
        // The main queue outlives the test: what the service left on it must not reach the next.
        drainMainQueue();
    }

    // Returns the concrete channel so the test can script failures and read writes; the registry
    // shares ownership of the same object.
    std::shared_ptr<RecordingChannel> addChannel(ChannelType type, const std::string& instanceID,
                                                 ChannelInstance::Configuration config = {}) {
        auto channel = std::make_shared<RecordingChannel>(
            type, ChannelInstanceID{instanceID}, "Channel " + instanceID, std::move(config), publications);
        addChannel(channel);
        return channel;
    }
    void addChannel(OutputChannelPtr channel) {
        channels_.withValue([&](auto& channels) { channels.push_back(std::move(channel)); });
    }

    // Gives a fixed, repeatable identifier per number: entryID(3) is the byte 0xBB, then zeros,
    // then 3. Different numbers give different identifiers, and entry() finds a row by rebuilding
    // the same one.
    static platform::UUID entryID(std::uint8_t number) {
        platform::UUID::Bytes bytes{};
        bytes.front() = 0xBB;
        bytes.back() = number;
        return platform::UUID(bytes);
    }

    // Inserts the outbox row alone: neither the listen nor the channel is created here. The
    // returned value is the row as inserted, so use entry() to see later changes.
    ChannelOutbox addEntry(std::uint8_t number, const ListenEvent& listen, const std::string& instanceID,
                           OutboxStatus status = OutboxStatus::pending) {
        const ChannelOutbox entry{.id = entryID(number),
                                  .listenID = listen.id,
                                  .channelID = ChannelInstanceID{instanceID},
                                  .status = status};
        database.insert(entry);
        return entry;
    }

    // Reads the table afresh on each call and returns a copy of the row. A missing row throws,
    // which ends the test with the number in the message.
    ChannelOutbox entry(std::uint8_t number) {
        for (auto& stored : database.fetchAll<ChannelOutbox>()) {
            if (stored.id == entryID(number)) return stored;
        }
        throw std::runtime_error("no entry " + std::to_string(number));
    }

    PublishingService& service() {
        if (!service_) {
            // The scope is opened before the service is constructed, so these values are in force
            // during construction, and it stays open until endService() or the end of the fixture.
            scope_.emplace([this](platform::DependencyValues& values) {
                values.set<ChannelRegistryKey>(registry());
                values.set<OutboxPersistenceKey>(outbox);
                values.set<ChannelPublicationPersistenceKey>(publications);
                values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(database.queue()));
                values.set<platform::ClockKey>(clock);
            });
            service_ = std::make_unique<PublishingService>(
                database.queue(),
                PublishingService::UserInterface{
                    .postNotification =
                        [this](const std::string& title, const std::string& body) {
                            notifications.emplace_back(title, body);
                        },
                    .showChannelsWindow = [this] { ++channelsWindowShown; },
                },
                errorHandler);
        }
        return *service_;
    }

    // Ends the service as quitting does; the next service() is a new one.
    void endService() {
        // Same order as on destruction: the service is gone before the dependencies it was built
        // with are withdrawn. Channels, database rows and recorded events stay, so the next
        // service() carries on from them.
        service_.reset();
        scope_.reset();
    }

    // Runs what the service left on the main queue: the published-listen events and the prompts.
    void drainMainQueue() { static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain(); }

    // Drains first because the published events are posted from the main queue; without it the
    // list could lack listens already written. failedInstances() reads what has been posted so far
    // and does not drain.
    std::vector<platform::UUID> publishedListens() {
        drainMainQueue();
        return events_.value().published;
    }
    std::vector<ChannelInstanceID> failedInstances() { return events_.value().failed; }

    // Waits until the polling loop has finished a cycle and sleeps until the next.
    void waitForCycle() { ASSERT_TRUE(clock->waitForSleepers(1)); }
    // Call this with the loop already asleep, as after waitForCycle(). A loop that starts its
    // sleep after the advance would still have a whole interval to wait.
    void nextCycle() {
        clock->advance(PublishingService::pollingInterval);
        waitForCycle();
    }

    // The level, the service's category and the whole message must match exactly; part of a
    // message does not count.
    bool logged(platform::SystemLogLevel level, const std::string& message) const {
        for (const auto& line : systemLog.entries()) {
            if (line.level == level && line.category == PublishingService::category &&
                line.message == message) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    OutboxPersistence outbox = OutboxPersistence::live(database.queue());
    ChannelPublicationPersistence publications = ChannelPublicationPersistence::live(database.queue());
    std::shared_ptr<plintha::RecordingErrorHandler> errorHandler =
        std::make_shared<plintha::RecordingErrorHandler>();
    platform::ScopedCapturingSystemLog systemLog;
    // Appended to without a lock by the callback given in service(). Prompts wait on the main
    // queue, so call drainMainQueue() before reading this or channelsWindowShown.
    std::vector<std::pair<std::string, std::string>> notifications;
    int channelsWindowShown = 0;

private:
    struct Events {
        std::vector<platform::UUID> published;
        std::vector<ChannelInstanceID> failed;
    };

    // Starts from the test registry and replaces the two lookups. Both read channels_ at each
    // call, so a channel added after the service was made is still found, and an unknown
    // identifier gives null.
    ChannelRegistry registry() {
        auto registry = ChannelRegistryKey::testValue();
        registry.enabledInstances = [this] {
            return channels_.withValue([](const auto& channels) { return channels; });
        };
        registry.instance = [this](const ChannelInstanceID& instanceID) -> OutputChannelPtr {
            return channels_.withValue([&](const auto& channels) -> OutputChannelPtr {
                for (const auto& channel : channels) {
                    if (channel->instanceID() == instanceID) return channel;
                }
                return nullptr;
            });
        };
        return registry;
    }

    platform::LockIsolated<std::vector<OutputChannelPtr>> channels_;
    // Locked because the observers below run on whichever thread posts the event. It is declared
    // before them, so they are destroyed first and cannot outlive what they write to.
    platform::LockIsolated<Events> events_;
    platform::EventObservation publishedObservation_ = platform::EventBus::shared().observe(
        AppEvents::trackPublished(), platform::Delivery::postingThread, [this](const platform::Event& event) {
            events_.withValue([&](Events& events) {
                // The event's object must hold exactly this type, or any_cast throws
                // std::bad_any_cast.
                events.published.push_back(std::any_cast<platform::UUID>(event.object));
            });
        });
    platform::EventObservation failedObservation_ = platform::EventBus::shared().observe(
        AppEvents::channelPublishFailed(), platform::Delivery::postingThread,
        [this](const platform::Event& event) {
            events_.withValue([&](Events& events) {
                events.failed.push_back(std::any_cast<ChannelInstanceID>(event.object));
            });
        });
    // Declared before service_, so that member destruction also ends the service before its scope.
    std::optional<platform::DependencyScope> scope_;
    std::unique_ptr<PublishingService> service_;
};

} // namespace orvell::testing
