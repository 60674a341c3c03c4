#pragma once

#include "platform/foundation/UUID.h"

#include <functional>

namespace orvell {

// How code without a window of its own shows one listen in the History window.
struct ListenRevealClient {
    // Brings the History window up (creating it when needed) at the listen: selected and
    // scrolled into view, with the filters and the search that would hide it cleared. False when
    // this build has no History window. Main queue.
    std::function<bool(const platform::UUID& listenID)> reveal;
};

// Live: the application sets one over its History window at start-up; without it nothing opens.
// Test: reports "ListenRevealClient.reveal" and answers false.
struct ListenRevealClientKey {
    using Value = ListenRevealClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
