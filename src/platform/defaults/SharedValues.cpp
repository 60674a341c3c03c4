/*
 * Puts one mutex around an ObservableMap so that reads and changes from different threads don't
 * overlap. The typed getters share typedValue, which takes the lock for them.
 */
#include "platform/defaults/SharedValues.h"

namespace platform {

std::optional<SharedValue> SharedValues::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.value(key);
}

template <typename T>
std::optional<T> SharedValues::typedValue(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.typedValue<T>(key);
}

std::optional<bool> SharedValues::boolValue(std::string_view key) const {
    return typedValue<bool>(key);
}

std::optional<std::int64_t> SharedValues::integerValue(std::string_view key) const {
    return typedValue<std::int64_t>(key);
}

std::optional<std::string> SharedValues::stringValue(std::string_view key) const {
    return typedValue<std::string>(key);
}

void SharedValues::set(std::string_view key, SharedValue value) {
    // Held for the change and for queueing its deliveries, so that both happen in the same order.
    std::lock_guard lock(mutex_);
    values_.set(key, std::move(value));
}

void SharedValues::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    values_.remove(key);
}

DefaultsObservation SharedValues::observe(std::string key, Observer observer) {
    // Needs no lock here: the observer list has a mutex of its own.
    return values_.observe(std::move(key), std::move(observer));
}

} // namespace platform
