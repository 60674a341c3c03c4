/*
 * Reads the two label settings through one helper, which differs between them only in key and
 * default.
 */
#include "core/events/RecognitionLabelVerbosity.h"

namespace orvell {

namespace {
RecognitionLabelVerbosity stored(const platform::UserDefaults& defaults, std::string_view key,
                                 RecognitionLabelVerbosity fallback) {
    const auto text = defaults.stringValue(key);
    if (!text) return fallback;
    // Text that is no raw value counts like an absent one: "Full" under the one-shot key gives
    // `shorthand`, because the match is exact.
    return fromRawValue<RecognitionLabelVerbosity>(*text).value_or(fallback);
}
} // namespace

RecognitionLabelVerbosity
RecognitionLabelVerbositySettings::autoLoop(const platform::UserDefaults& defaults) {
    return stored(defaults, autoLoopKey, RecognitionLabelVerbosity::off);
}

RecognitionLabelVerbosity RecognitionLabelVerbositySettings::oneShot(const platform::UserDefaults& defaults) {
    return stored(defaults, oneShotKey, RecognitionLabelVerbosity::shorthand);
}

} // namespace orvell
