#pragma once

#include "plintha/strings/StringExtensions.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace plintha {

// Text that is stored only after `Transform` has been applied to it, however it gets in.
template <std::string (*Transform)(std::string_view)>
class TransformedText {
public:
    TransformedText(std::string_view wrappedValue) : value_(Transform(wrappedValue)) {}

    const std::string& wrappedValue() const { return value_; }

    TransformedText& operator=(std::string_view wrappedValue) {
        value_ = Transform(wrappedValue);
        return *this;
    }

    // Applies `change` to the stored text, then transforms the result.
    template <class Change>
    void modify(Change&& change) {
        std::invoke(std::forward<Change>(change), value_);
        value_ = Transform(value_);
    }

    friend bool operator==(const TransformedText&, const TransformedText&) = default;

private:
    std::string value_;
};

// Text kept in lower case (full Unicode mapping).
using Lowercased = TransformedText<&lowercased>;
// Text kept without white space and line breaks at either end; inner ones stay.
using Trimmed = TransformedText<&trimmed>;

} // namespace plintha

template <std::string (*Transform)(std::string_view)>
struct std::hash<plintha::TransformedText<Transform>> {
    std::size_t operator()(const plintha::TransformedText<Transform>& text) const noexcept {
        return std::hash<std::string>()(text.wrappedValue());
    }
};
