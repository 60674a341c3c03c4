/*
 * Sends a request, turns any outcome but a 2xx response into an HttpRequestError, and repeats it
 * while the retry policy grants a delay. send prepares the request once and loops; sendOnce makes
 * one attempt and classifies its result. The session changes none of its own state while sending.
 */
#include "core/channels/http/HttpSession.h"

#include "core/channels/http/RequestCredentials.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/CurlHttpClient.h"
#include "plintha/appdetails/AppDetails.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvell {

namespace {
// As nanoseconds this is 1e18, which a signed 64-bit count (up to about 9.2e18) holds with room to
// add a present-day date.
constexpr double longestWaitSeconds = 1e9;

bool isAcceptable(int status) {
    return status >= 200 && status <= 299;
}
} // namespace

std::chrono::nanoseconds boundedSeconds(double seconds) {
    // NaN is handled first because clamp would pass it through, and converting it to an integer
    // count is undefined.
    const double bounded = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, longestWaitSeconds);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(bounded));
}

HttpSession::HttpSession(std::shared_ptr<platform::HttpClient> client, std::shared_ptr<platform::Clock> clock,
                         std::chrono::duration<double> requestTimeout)
    : client_(std::move(client)), clock_(std::move(clock)),
      requestTimeout_(std::chrono::duration_cast<std::chrono::milliseconds>(requestTimeout)) {}

platform::HttpResponse HttpSession::sendOnce(const platform::HttpRequest& request,
                                             const std::vector<std::string>& credentials,
                                             const std::stop_token& stop) const {
    platform::HttpResponse response;
    try {
        response = client_->send(request, stop);
    } catch (const platform::HttpError& error) {
        throw HttpRequestError::transport(error);
    }
    // Must come before the status check, which moves the response into the error: a failed
    // response needs the list for its redaction.
    response.requestCredentials = credentials;
    if (!isAcceptable(response.status)) throw HttpRequestError::unacceptableStatus(std::move(response));
    return response;
}

platform::HttpResponse HttpSession::send(platform::HttpRequest request,
                                         const JitteredRetryPolicy* retryPolicy, std::stop_token stop) const {
    request.timeout = requestTimeout_;
    if (!request.headers.value("User-Agent")) {
        request.headers.add("User-Agent", plintha::AppDetails::name() + "/" + plintha::AppDetails::version());
    }
    // Taken once, after the headers are complete, as the retries send the same request unchanged.
    const auto credentials = requestCredentials(request);
    for (unsigned retryCount = 0;; ++retryCount) {
        try {
            return sendOnce(request, credentials, stop);
        } catch (const HttpRequestError& error) {
            // retryCount is the number of retries already made, so the first failure asks with 0.
            // Without a delay, the latest failure goes on to the caller unchanged.
            const auto delay =
                retryPolicy ? retryPolicy->retryDelay(retryCount, request.method, error) : std::nullopt;
            if (!delay) throw;
            try {
                clock_->sleepFor(boundedSeconds(*delay), stop);
            } catch (const platform::CancellationError&) {
                // A stop during the wait replaces the failure being retried, so callers see the
                // same error as for a stop during the exchange.
                throw HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::cancelled));
            }
        }
    }
}

HttpSession makeHTTPSession(std::chrono::duration<double> requestTimeout) {
    return HttpSession(std::make_shared<platform::CurlHttpClient>(),
                       platform::dependency<platform::ClockKey>(), requestTimeout);
}

} // namespace orvell
