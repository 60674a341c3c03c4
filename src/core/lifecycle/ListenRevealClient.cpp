/*
 * Supplies the defaults behind the client: the live one answers false for every listen and touches
 * no window until another is set.
 */
#include "core/lifecycle/ListenRevealClient.h"

#include "platform/dependencies/Unimplemented.h"

namespace orvell {

ListenRevealClient ListenRevealClientKey::liveValue() {
    return {.reveal = [](const platform::UUID&) { return false; }};
}

ListenRevealClient ListenRevealClientKey::testValue() {
    return {.reveal =
                platform::unimplemented<bool(const platform::UUID&)>("ListenRevealClient.reveal", false)};
}

} // namespace orvell
