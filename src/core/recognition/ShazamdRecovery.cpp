/*
 * Supplies recovery as a plain function whose live form writes one log line and returns true,
 * without touching the capture itself.
 */
#include "core/recognition/ShazamdRecovery.h"

#include "platform/dependencies/Unimplemented.h"
#include "plintha/diagnosing/Log.h"

#include <string_view>

namespace orvell {

namespace {

constexpr std::string_view category = "ShazamdRecoveryKey";

} // namespace

ShazamdRecovery ShazamdRecovery::restartingCapture() {
    return {.recover = [] {
        plintha::log(category,
                     "Restarting the audio capture to recover: the next attempt opens a new capture stream");
        return true;
    }};
}

ShazamdRecovery ShazamdRecoveryKey::liveValue() {
    return ShazamdRecovery::restartingCapture();
}

// The false is what the function returns after reporting, so an unexpected call in a test does not
// pass for a recovery.
ShazamdRecovery ShazamdRecoveryKey::testValue() {
    return {.recover = platform::unimplemented<bool()>("ShazamdRecovery.recover", false)};
}

} // namespace orvell
