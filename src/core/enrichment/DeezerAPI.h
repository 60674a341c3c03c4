#pragma once

#include "core/channels/http/HttpSession.h"
#include "core/channels/http/JitteredRetryPolicy.h"
#include "core/enrichment/DeezerTrackResult.h"
#include "platform/concurrency/Clock.h"
#include "platform/foundation/UUID.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// The Deezer public API origin: the setting "deezerAPIOrigin", else the public host.
std::string deezerAPIOrigin();

// Finds tracks in the Deezer catalogue by ISRC. Sends no account data. Requests are retried by
// the background retry policy (429 included); an in-body rate limit (error code 4) is retried by
// the lookup itself, up to 4 times with a growing pause. Immutable after construction, so
// lookups may run on many threads at once.
class DeezerAPI {
public:
    static constexpr std::string_view category = "DeezerAPI";
    static constexpr int maxInBodyRetries = 4;

    // Reads the clock dependency for its waits. `random` draws the jitter of every wait.
    explicit DeezerAPI(std::string origin = deezerAPIOrigin(),
                       JitteredRetryPolicy::RandomSource random = JitteredRetryPolicy::systemRandom());

    DeezerAPI(const DeezerAPI&) = delete;
    DeezerAPI& operator=(const DeezerAPI&) = delete;

    // The track with this ISRC; nullopt when Deezer answers without usable track data. Throws
    // DeezerError for every failure, or platform::CancellationError when `stop` is requested
    // during a pause between in-body retries. `trackID` only labels the log lines.
    std::optional<DeezerTrackResult> lookupTrack(const std::string& isrc,
                                                 const std::optional<platform::UUID>& trackID,
                                                 std::stop_token stop = {}) const;

private:
    std::chrono::nanoseconds inBodyRetryDelay(int retryCount) const;

    std::string origin_;
    HttpSession session_;
    JitteredRetryPolicy enrichmentRetrier_;
    JitteredRetryPolicy::RandomSource random_;
    std::shared_ptr<platform::Clock> clock_;
};

} // namespace orvell
