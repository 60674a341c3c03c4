#pragma once

#include <functional>
#include <stop_token>

namespace orvell {

// Starting and stopping one process-wide service that the launch brings up and the terminate
// takes down. Both block until the service has done so; call them off the main queue unless the
// key says otherwise. The application sets the live value of each key below over the service it
// owns; without one, a hook reports itself as its test value does.
struct ServiceHooks {
    std::function<void()> start;
    std::function<void()> stop;
};

// The outbox worker. Test: reports "PublishingHooks.start" and "PublishingHooks.stop".
struct PublishingHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

// The catalogue baseline queue and then the enrichment queue, started and stopped in that order;
// each call returns once both have started or stopped. Test: reports "EnrichmentHooks.start" and
// "EnrichmentHooks.stop".
struct EnrichmentHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

// A service whose start can take long: a stop request on the token that start is given ends
// that start early, as stop would.
struct CancellableStartHooks {
    std::function<void(std::stop_token)> start;
    std::function<void()> stop;
};

// The Shazam library mirror. start follows the setting "mirrorNewShazamEntries": with it off it
// does nothing, with it on it returns after the first import of the library; stop returns at
// once. Test: reports "ShazamMirrorHooks.start" and "ShazamMirrorHooks.stop".
struct ShazamMirrorHooksKey {
    using Value = CancellableStartHooks;
    static Value liveValue();
    static Value testValue();
};

// Continuous music recognition; both on the main queue. stop shuts it down for quitting and
// returns once its tasks have ended. Test: reports "MusicRecognitionHooks.start" and
// "MusicRecognitionHooks.stop".
struct MusicRecognitionHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
