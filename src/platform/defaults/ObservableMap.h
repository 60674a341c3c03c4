#pragma once

#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/DefaultsObservation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// Values by key whose observers hear of each change on the main queue. The map itself is guarded
// by its owner's lock; the owner holds it while changing values so that deliveries keep the
// order of the changes. Observations may be cancelled from any thread and may outlive the map.
template <typename Value>
class ObservableMap {
public:
    using Map = std::map<std::string, Value, std::less<>>;
    using Observer = std::function<void(const std::optional<Value>& newValue)>;

    ObservableMap() : observers_(std::make_shared<Observers>()) {}

    const Map& values() const { return values_; }

    std::optional<Value> value(std::string_view key) const {
        const auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }

    // Absent also when the value holds another alternative than T.
    template <typename T>
    std::optional<T> typedValue(std::string_view key) const {
        const auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        if (const T* held = std::get_if<T>(&found->second)) return *held;
        return std::nullopt;
    }

    // Both return whether anything changed; only a change is delivered.
    bool set(std::string_view key, Value value) {
        const auto found = values_.find(key);
        if (found != values_.end() && found->second == value) return false;
        values_.insert_or_assign(std::string(key), value);
        observers_->notify(key, std::optional<Value>(std::move(value)));
        return true;
    }
    bool remove(std::string_view key) {
        const auto found = values_.find(key);
        if (found == values_.end()) return false;
        values_.erase(found);
        observers_->notify(key, std::nullopt);
        return true;
    }

    // Takes values that changed elsewhere; nobody is notified.
    void replaceAll(Map values) { values_ = std::move(values); }

    DefaultsObservation observe(std::string key, Observer observer) {
        return Observers::add(observers_, std::move(key), std::move(observer));
    }

private:
    class Observers {
    public:
        static DefaultsObservation add(const std::shared_ptr<Observers>& self, std::string key,
                                       Observer callback) {
            auto entry = std::make_shared<Entry>(std::move(key), std::move(callback));
            std::uint64_t id = 0;
            {
                std::lock_guard lock(self->mutex_);
                id = self->nextId_++;
                self->entries_.emplace(id, entry);
            }
            return DefaultsObservation([weakSelf = std::weak_ptr(self), entry, id] {
                entry->active = false;
                if (auto self = weakSelf.lock()) {
                    std::lock_guard lock(self->mutex_);
                    self->entries_.erase(id);
                }
            });
        }

        void notify(std::string_view key, const std::optional<Value>& value) {
            std::lock_guard lock(mutex_);
            for (const auto& [id, entry] : entries_) {
                if (entry->key != key) continue;
                MainQueue::shared().post([entry, value] {
                    if (entry->active) entry->callback(value);
                });
            }
        }

    private:
        struct Entry {
            Entry(std::string key, Observer callback) : key(std::move(key)), callback(std::move(callback)) {}

            const std::string key;
            const Observer callback;
            std::atomic<bool> active{true};
        };

        std::mutex mutex_;
        std::map<std::uint64_t, std::shared_ptr<Entry>> entries_;
        std::uint64_t nextId_ = 0;
    };

    Map values_;
    std::shared_ptr<Observers> observers_;
};

} // namespace platform
