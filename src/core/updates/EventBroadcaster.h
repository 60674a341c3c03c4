#pragma once

#include "platform/concurrency/MainQueue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvell {

// One subscriber's end of an EventBroadcaster: events broadcast after the subscription wait here
// until taken. Ending the stream (cancel() or destruction) unsubscribes it; the broadcaster drops
// it from its table in a job on the main queue.
template <class Event>
class EventStream {
public:
    struct Buffer {
        std::mutex mutex;
        std::deque<Event> events;
        std::optional<std::size_t> capacity;
        std::function<void()> wakeup;
        bool ended = false;
    };

    EventStream() = default;
    EventStream(std::shared_ptr<Buffer> buffer, std::function<void()> onEnd)
        : buffer_(std::move(buffer)), onEnd_(std::move(onEnd)) {}
    EventStream(EventStream&& other) noexcept
        : buffer_(std::exchange(other.buffer_, nullptr)), onEnd_(std::exchange(other.onEnd_, nullptr)) {}
    EventStream& operator=(EventStream&& other) noexcept {
        if (this != &other) {
            cancel();
            buffer_ = std::exchange(other.buffer_, nullptr);
            onEnd_ = std::exchange(other.onEnd_, nullptr);
        }
        return *this;
    }
    ~EventStream() { cancel(); }

    // The oldest event not taken yet, or nothing.
    std::optional<Event> next() {
        if (!buffer_) return std::nullopt;
        std::lock_guard lock(buffer_->mutex);
        if (buffer_->events.empty()) return std::nullopt;
        auto event = std::move(buffer_->events.front());
        buffer_->events.pop_front();
        return event;
    }

    // Called on the broadcasting thread after each event that arrives.
    void onEvent(std::function<void()> wakeup) {
        if (!buffer_) return;
        std::lock_guard lock(buffer_->mutex);
        buffer_->wakeup = std::move(wakeup);
    }

    void cancel() {
        if (!buffer_) return;
        {
            std::lock_guard lock(buffer_->mutex);
            buffer_->ended = true;
            buffer_->wakeup = nullptr;
        }
        buffer_.reset();
        if (onEnd_) std::exchange(onEnd_, nullptr)();
    }

private:
    std::shared_ptr<Buffer> buffer_;
    std::function<void()> onEnd_;
};

// Fans events out to every current subscriber, each with a stream of its own. A subscriber gets
// only what is broadcast after it subscribed. With a capacity, a subscriber that falls behind
// keeps only the newest events. Used on the main queue.
template <class Event>
class EventBroadcaster {
public:
    using Stream = EventStream<Event>;

    explicit EventBroadcaster(std::optional<std::size_t> capacity = std::nullopt) : capacity_(capacity) {}

    Stream stream() {
        auto buffer = std::make_shared<typename Stream::Buffer>();
        buffer->capacity = capacity_;
        const auto id = nextID_++;
        continuations_->emplace(id, buffer);
        return Stream(buffer, [table = std::weak_ptr<Table>(continuations_), id] {
            platform::MainQueue::shared().post([table, id] {
                if (const auto continuations = table.lock()) continuations->erase(id);
            });
        });
    }

    void broadcast(const Event& event) {
        const auto current = *continuations_;
        for (const auto& [id, buffer] : current) {
            std::function<void()> wakeup;
            {
                std::lock_guard lock(buffer->mutex);
                if (buffer->ended) continue;
                buffer->events.push_back(event);
                if (buffer->capacity && buffer->events.size() > *buffer->capacity) buffer->events.pop_front();
                wakeup = buffer->wakeup;
            }
            if (wakeup) wakeup();
        }
    }

    std::size_t subscriberCount() const { return continuations_->size(); }

private:
    using Table = std::map<std::uint64_t, std::shared_ptr<typename Stream::Buffer>>;

    std::optional<std::size_t> capacity_;
    std::shared_ptr<Table> continuations_ = std::make_shared<Table>();
    std::uint64_t nextID_ = 0;
};

} // namespace orvell
