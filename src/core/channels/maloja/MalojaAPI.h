#pragma once

#include "core/channels/http/HttpSession.h"
#include "core/channels/http/JitteredRetryPolicy.h"
#include "core/channels/maloja/MalojaError.h"
#include "core/database/TrackWithContext.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// One scrobble as a Maloja server takes it.
struct MalojaScrobblePayload {
    std::vector<std::string> artists{};
    std::string title{};
    std::optional<std::string> album{};
    // Whole seconds.
    std::optional<std::int64_t> length{};
    // Unix seconds of the listen.
    std::optional<std::int64_t> time{};

    // The listen's track artist as the one artist (names joined in it are not split), its title,
    // album and length, and the recognition time.
    static MalojaScrobblePayload from(const TrackWithContext& listen);

    // The body of a scrobble: the API key first, then the payload; absent values are left out.
    nlohmann::ordered_json requestJSON(const std::string& apiKey) const;

    friend bool operator==(const MalojaScrobblePayload&, const MalojaScrobblePayload&) = default;
};

// Sends scrobbles to Maloja servers through their native endpoint, the API key in the body.
// Keeps no state; safe to use from many threads at once.
class MalojaAPI {
public:
    static constexpr std::string_view logCategory = "MalojaAPI";

    // Reads the clock dependency.
    MalojaAPI();

    MalojaAPI(const MalojaAPI&) = delete;
    MalojaAPI& operator=(const MalojaAPI&) = delete;

    // Posts to `baseURL` followed by "/apis/mlj_1/newscrobble", joined as text. Fails with
    // MalojaError, also when a 2xx answer reports the scrobble as failed.
    void submitScrobble(const std::string& baseURL, const std::string& apiKey,
                        const MalojaScrobblePayload& payload, std::stop_token stop = {});

    // The error a failed request stands for.
    static MalojaError malojaError(const HttpRequestError& error);

private:
    const HttpSession session_;
    const JitteredRetryPolicy submissionRetrier_;
};

} // namespace orvell
