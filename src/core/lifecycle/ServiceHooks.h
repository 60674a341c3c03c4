#pragma once

#include <functional>

namespace orvell {

// Starting and stopping one process-wide service that the launch brings up and the terminate
// takes down. Both block until the service has done so; call them off the main queue unless the
// key says otherwise.
struct ServiceHooks {
    std::function<void()> start;
    std::function<void()> stop;
};

// The outbox worker. Live: the first start creates the PublishingService over the shared track
// database, installs it as PublishingService::shared() and starts it; stop stops it when it was
// created. Test: reports "PublishingHooks.start" and "PublishingHooks.stop".
struct PublishingHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

// The Shazam library mirror. start follows the setting "mirrorNewShazamEntries": with it off it
// does nothing. Live: this build has no mirror, so both do nothing. Test: reports
// "ShazamMirrorHooks.start" and "ShazamMirrorHooks.stop".
struct ShazamMirrorHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

// Continuous music recognition; both on the main queue. Live: this build has no recognition, so
// start logs that it cannot listen and stop does nothing. Test: reports
// "MusicRecognitionHooks.start" and "MusicRecognitionHooks.stop".
struct MusicRecognitionHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
