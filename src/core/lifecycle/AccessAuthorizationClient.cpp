/*
 * Supplies the two permission checks: the live ones pass without asking the system, while in tests
 * a check that was not replaced reports its name and counts as refused.
 */
#include "core/lifecycle/AccessAuthorizationClient.h"

#include "platform/dependencies/Unimplemented.h"

namespace orvell {

AccessAuthorizationClient AccessAuthorizationClientKey::liveValue() {
    return {.isMicrophoneAuthorized = [] { return true; }, .isMusicCatalogAuthorized = [] { return true; }};
}

AccessAuthorizationClient AccessAuthorizationClientKey::testValue() {
    using platform::unimplemented;
    return {
        .isMicrophoneAuthorized =
            unimplemented<bool()>("AccessAuthorizationClient.isMicrophoneAuthorized", false),
        .isMusicCatalogAuthorized =
            unimplemented<bool()>("AccessAuthorizationClient.isMusicCatalogAuthorized", false),
    };
}

} // namespace orvell
