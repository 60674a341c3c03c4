#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class DefaultsValue;

using DefaultsData = std::vector<std::uint8_t>;
using DefaultsDictionary = std::map<std::string, DefaultsValue, std::less<>>;

using DefaultsValueStorage = std::variant<bool, std::int64_t, double, std::string, DefaultsData,
                                          std::vector<std::string>, DefaultsDictionary>;

// One stored value of the user defaults. The type is part of the value: an integer 1, a double
// 1.0 and true are three different values. Strings are UTF-8.
class DefaultsValue : public DefaultsValueStorage {
public:
    DefaultsValue(bool value) : DefaultsValueStorage(value) {}
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) DefaultsValue(Integer value)
        : DefaultsValueStorage(static_cast<std::int64_t>(value)) {}
    DefaultsValue(double value) : DefaultsValueStorage(value) {}
    // Without these a string literal would silently become a bool.
    DefaultsValue(const char* value) : DefaultsValueStorage(std::string(value)) {}
    DefaultsValue(std::string_view value) : DefaultsValueStorage(std::string(value)) {}
    DefaultsValue(std::string value) : DefaultsValueStorage(std::move(value)) {}
    DefaultsValue(DefaultsData value) : DefaultsValueStorage(std::move(value)) {}
    DefaultsValue(std::vector<std::string> value) : DefaultsValueStorage(std::move(value)) {}
    DefaultsValue(DefaultsDictionary value) : DefaultsValueStorage(std::move(value)) {}

    friend bool operator==(const DefaultsValue&, const DefaultsValue&) = default;
};

} // namespace platform
