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
// created. Its notifications go to the NotificationServiceClient in force when they are posted.
// Test: reports "PublishingHooks.start" and "PublishingHooks.stop".
struct PublishingHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

// The catalogue baseline queue and then the enrichment queue, started and stopped in that order.
// Live: MusicKitBaselineEnrichmentService::shared() and EnrichmentService::shared(); each call
// returns once the service has started or stopped. Test: reports "EnrichmentHooks.start" and
// "EnrichmentHooks.stop".
struct EnrichmentHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

// The Shazam library mirror. start follows the setting "mirrorNewShazamEntries": with it off it
// does nothing. Live: ShazamLibraryMirrorService::shared(); stop returns at once. Test: reports
// "ShazamMirrorHooks.start" and "ShazamMirrorHooks.stop".
struct ShazamMirrorHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

// Continuous music recognition; both on the main queue. Live: MusicRecognitionService::shared();
// stop shuts it down for quitting and returns once its tasks have ended. Test: reports
// "MusicRecognitionHooks.start" and "MusicRecognitionHooks.stop".
struct MusicRecognitionHooksKey {
    using Value = ServiceHooks;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
