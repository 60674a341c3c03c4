#pragma once

#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"

#include <stop_token>

namespace platform {

// Sends one request and waits for its response. A response of any status is a result; only a
// failure to get one throws (HttpError). Call it off the main queue.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Requesting a stop on `stop` ends the exchange promptly with HttpErrorCode::cancelled.
    virtual HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) = 0;
};

} // namespace platform
