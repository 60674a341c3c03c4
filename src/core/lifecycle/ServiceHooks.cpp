/*
 * Builds hooks that report their own name when called. Each liveValue() forwards to the
 * testValue() of its key, so a key's names are written in one place and both values report alike.
 */
#include "core/lifecycle/ServiceHooks.h"

#include "platform/dependencies/Unimplemented.h"

#include <string>

namespace orvell {

namespace {

// The name is a prefix: "PublishingHooks" yields the reports "PublishingHooks.start" and
// "PublishingHooks.stop".
ServiceHooks unimplementedHooks(const std::string& name) {
    return {.start = platform::unimplemented<void()>(name + ".start"),
            .stop = platform::unimplemented<void()>(name + ".stop")};
}

} // namespace

ServiceHooks PublishingHooksKey::liveValue() {
    return testValue();
}

ServiceHooks PublishingHooksKey::testValue() {
    return unimplementedHooks("PublishingHooks");
}

ServiceHooks EnrichmentHooksKey::liveValue() {
    return testValue();
}

ServiceHooks EnrichmentHooksKey::testValue() {
    return unimplementedHooks("EnrichmentHooks");
}

CancellableStartHooks ShazamMirrorHooksKey::liveValue() {
    return testValue();
}

CancellableStartHooks ShazamMirrorHooksKey::testValue() {
    // Written out because this start takes a stop token, while the helper above builds hooks
    // without arguments.
    return {.start = platform::unimplemented<void(std::stop_token)>("ShazamMirrorHooks.start"),
            .stop = platform::unimplemented<void()>("ShazamMirrorHooks.stop")};
}

ServiceHooks MusicRecognitionHooksKey::liveValue() {
    return testValue();
}

ServiceHooks MusicRecognitionHooksKey::testValue() {
    return unimplementedHooks("MusicRecognitionHooks");
}

} // namespace orvell
