#pragma once

#include <fmt/core.h>

#include <concepts>
#include <string>
#include <typeindex>
#include <variant>

namespace platform {

// The readable name of a type, for messages ("orvell::MenuBarFeature::Refresh").
std::string typeName(std::type_index type);

// A value's text for test failure messages. A type becomes printable by an overload
// `std::string describe(const T&)` in its own namespace (found by argument-dependent lookup) or by
// a fmt formatter. A variant prints its active alternative; an alternative that is not printable
// prints its type name, which for an action names the case. Anything else is "<unprintable>".
template <class T>
concept Describable = requires(const T& value) {
    { describe(value) } -> std::convertible_to<std::string>;
};

template <class T>
concept Printable = Describable<T> || fmt::is_formattable<T>::value;

template <class T>
struct IsVariant : std::false_type {};
template <class... Alternatives>
struct IsVariant<std::variant<Alternatives...>> : std::true_type {};

template <class T>
std::string description(const T& value) {
    if constexpr (Describable<T>) {
        return describe(value);
    } else if constexpr (fmt::is_formattable<T>::value) {
        return fmt::format("{}", value);
    } else if constexpr (IsVariant<T>::value) {
        return std::visit(
            []<class Alternative>(const Alternative& alternative) -> std::string {
                if constexpr (Printable<Alternative> || IsVariant<Alternative>::value) {
                    return description(alternative);
                } else {
                    return typeName(typeid(Alternative));
                }
            },
            value);
    } else {
        return "<unprintable>";
    }
}

} // namespace platform
