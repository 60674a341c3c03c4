/*
 * Fills the client's one function either with a call to MalojaAPI or, for tests, with a lambda
 * that does nothing.
 */
#include "core/channels/maloja/MalojaClient.h"

#include "core/channels/scrobbling/ListenSubmission.h"

#include <utility>

namespace orvell {

MalojaClient MalojaClient::forwardingTo(std::shared_ptr<MalojaAPI> api) {
    return {.submitScrobble = forwarded(std::move(api), &MalojaAPI::submitScrobble)};
}

MalojaClient MalojaClientKey::liveValue() {
    // Initialised once, on the first call and thread-safely; later calls copy this client instead
    // of making another MalojaAPI.
    static const auto client = MalojaClient::forwardingTo(std::make_shared<MalojaAPI>());
    return client;
}

MalojaClient MalojaClientKey::testValue() {
    return {.submitScrobble = [](const std::string&, const std::string&, const MalojaScrobblePayload&,
                                 std::stop_token) {}};
}

} // namespace orvell
