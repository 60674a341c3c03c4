#pragma once

#include <functional>

namespace orvell {

// Whether the system lets the application listen and look tracks up in the music catalogue.
struct AccessAuthorizationClient {
    std::function<bool()> isMicrophoneAuthorized;
    std::function<bool()> isMusicCatalogAuthorized;
};

// Live: Linux asks for neither, so both answer true. Test: reports
// "AccessAuthorizationClient.<operation>" and answers false.
struct AccessAuthorizationClientKey {
    using Value = AccessAuthorizationClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
