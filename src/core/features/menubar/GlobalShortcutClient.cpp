/*
 * Supplies the default shortcut clients, which report each use and then answer as if no shortcut
 * were recorded or could be registered.
 */
#include "core/features/menubar/GlobalShortcutClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

using Combination = std::optional<std::string>;
using platform::StoreObservation;

// All three operations return a value, so each needs a fallback to answer with: no combination, an
// empty observation and false.
GlobalShortcutClient GlobalShortcutClientKey::liveValue() {
    return {
        .shortcut = unwired<Combination, const std::string&>("GlobalShortcutClient.shortcut", std::nullopt),
        .observe = unwired<StoreObservation, StoreObservation::Callback>("GlobalShortcutClient.observe",
                                                                         StoreObservation{}),
        .isAvailable = unwired<bool>("GlobalShortcutClient.isAvailable", false),
    };
}

// The fallbacks match the live ones. Code under test therefore goes on after the report, where the
// window openers' test values throw.
GlobalShortcutClient GlobalShortcutClientKey::testValue() {
    return {
        .shortcut = platform::unimplemented<Combination(const std::string&)>("GlobalShortcutClient.shortcut",
                                                                             std::nullopt),
        .observe = platform::unimplemented<StoreObservation(StoreObservation::Callback)>(
            "GlobalShortcutClient.observe", StoreObservation{}),
        .isAvailable = platform::unimplemented<bool()>("GlobalShortcutClient.isAvailable", false),
    };
}

} // namespace orvell
