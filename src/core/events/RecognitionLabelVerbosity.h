#pragma once

#include "core/database/RawValue.h"
#include "platform/defaults/UserDefaults.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvell {

// How much recognition status the tray label shows beside the icon.
enum class RecognitionLabelVerbosity { off, shorthand, full };

template <>
struct RawValues<RecognitionLabelVerbosity> {
    static constexpr std::array cases{
        std::pair{RecognitionLabelVerbosity::off, std::string_view("off")},
        std::pair{RecognitionLabelVerbosity::shorthand, std::string_view("shorthand")},
        std::pair{RecognitionLabelVerbosity::full, std::string_view("full")},
    };
};

// The two settings that hold a verbosity, as raw values in the standard user defaults.
struct RecognitionLabelVerbositySettings {
    // While automatic (continuous) recognition runs; `off` unless set.
    static constexpr std::string_view autoLoopKey = "autoLoopLabelVerbosity";
    // During a recognition the user started once; `shorthand` unless set.
    static constexpr std::string_view oneShotKey = "oneShotLabelVerbosity";

    // The stored verbosity; the key's default when nothing or no raw value is stored.
    static RecognitionLabelVerbosity autoLoop(const platform::UserDefaults& defaults);
    static RecognitionLabelVerbosity oneShot(const platform::UserDefaults& defaults);
};

} // namespace orvell
