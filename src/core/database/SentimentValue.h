#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvell {

// The kind of the user's sentiment about a track; a like is the only one.
enum class SentimentValue {
    liked,
};

template <>
struct RawValues<SentimentValue> {
    static constexpr std::array<std::pair<SentimentValue, std::string_view>, 1> cases{{
        {SentimentValue::liked, "liked"},
    }};
};

} // namespace orvell
