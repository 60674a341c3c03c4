#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvell {

// How much the tray label says about recognition; the settings "autoLoopLabelVerbosity" and
// "oneShotLabelVerbosity" hold a raw value.
enum class RecognitionLabelVerbosity {
    off,
    shorthand,
    full,
};

template <>
struct RawValues<RecognitionLabelVerbosity> {
    static constexpr std::array<std::pair<RecognitionLabelVerbosity, std::string_view>, 3> cases{{
        {RecognitionLabelVerbosity::off, "off"},
        {RecognitionLabelVerbosity::shorthand, "shorthand"},
        {RecognitionLabelVerbosity::full, "full"},
    }};
};

} // namespace orvell
