#pragma once

#include "platform/defaults/DefaultsObservation.h"
#include "platform/defaults/ObservableMap.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

using SharedValue = std::variant<bool, std::int64_t, std::string>;

// Flags that the windows of one process share and that are not kept across launches. As with
// UserDefaults a value of another type reads as absent, and observers run on the main queue.
// Thread-safe.
class SharedValues {
public:
    using Observer = ObservableMap<SharedValue>::Observer;

    std::optional<SharedValue> value(std::string_view key) const;
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;

    void set(std::string_view key, SharedValue value);
    void remove(std::string_view key);

    [[nodiscard]] DefaultsObservation observe(std::string key, Observer observer);

private:
    template <typename T>
    std::optional<T> typedValue(std::string_view key) const;

    mutable std::mutex mutex_;
    ObservableMap<SharedValue> values_;
};

} // namespace platform
