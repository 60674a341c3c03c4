#pragma once

#include "core/database/TrackWithContext.h"

#include <functional>

namespace orvell {

// Opens the windows in which the user writes a post about a track by hand. Callable from any
// thread; the windows open on the main queue.
struct ManualPostDialogClient {
    std::function<void(const TrackWithContext& track)> openActivityPubPostDialog;
    std::function<void(const TrackWithContext& track)> openBlueskyPostDialog;
};

// Live: set by the application over its dialogs; until then every use reports that it is missing.
// Test: every operation reports "ManualPostDialogClient.<operation>" and throws.
struct ManualPostDialogClientKey {
    using Value = ManualPostDialogClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
