#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>

namespace platform {

// Names running effects so that a later action can cancel them. Either a text or a case of a
// feature's own enumeration, optionally with a number for identifiers that carry one (one load per
// page index). Cases of different enumerations never match, even with equal raw values.
class EffectID {
public:
    EffectID(std::string name) : type_(typeid(std::string)), name_(std::move(name)) {}
    EffectID(const char* name) : EffectID(std::string(name)) {}

    template <class Enum>
    requires std::is_enum_v<Enum> EffectID(Enum value, std::optional<std::int64_t> index = std::nullopt)
        : type_(typeid(Enum)), value_(static_cast<std::int64_t>(value)), index_(index) {}

    bool operator==(const EffectID& other) const = default;

    // For failure messages: "\"search\"", "CancelID(2)" or "CancelID(0, 7)".
    std::string description() const;

private:
    std::type_index type_;
    std::string name_;
    std::int64_t value_ = 0;
    std::optional<std::int64_t> index_;
};

} // namespace platform
