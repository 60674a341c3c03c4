#pragma once

#include <functional>

namespace orvell {

// Recovers recognition after repeated stalls. The matcher of this build runs inside the
// application, so there is no recognition daemon to end: the service has already dropped the
// stalled session, and its next attempt opens a new audio capture stream. Recovery says so in the
// log and reports success, so the stall count starts afresh.
struct ShazamdRecovery {
    // True when recognition can carry on; callable from any thread.
    std::function<bool()> recover;

    static ShazamdRecovery restartingCapture();
};

// Live: restartingCapture(). Test: reports "ShazamdRecovery.recover" and answers false.
struct ShazamdRecoveryKey {
    using Value = ShazamdRecovery;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
