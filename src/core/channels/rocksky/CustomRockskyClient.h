#pragma once

#include "core/channels/rocksky/RockskyAPI.h"
#include "core/channels/scrobbling/ListenSubmission.h"
#include "core/database/TrackWithContext.h"

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// The operations of a self-hosted Rocksky server, whose base URL each call names. A base URL that
// is blank fails with RockskyError notConfigured before any request; otherwise the call goes
// through the client's one RockskyAPI for that base, taken as it is.
struct CustomRockskyClient {
    std::function<RockskyValidatedUser(const std::string& token, const std::string& baseURL,
                                       std::stop_token stop)>
        validateToken;
    ListenSubmissionToServer submitListen;
    ListenSubmissionToServer submitNowPlaying;
};

// Live as described above. Test: fixed answers without any request.
struct CustomRockskyClientKey {
    using Value = CustomRockskyClient;
    static Value liveValue();
    static Value testValue();

    static constexpr std::string_view sampleUsername = "sample-custom-rocksky-user";
};

} // namespace orvell
