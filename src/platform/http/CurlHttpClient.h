#pragma once

#include "platform/http/HttpClient.h"

namespace platform {

// HttpClient over libcurl: http and https only, certificates always verified, redirects followed
// up to a limit. One connection per request; safe to use from many threads at once.
class CurlHttpClient : public HttpClient {
public:
    CurlHttpClient();

    // Tells the installed HttpExchangeObserver of the exchange once it has ended.
    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override;

private:
    static HttpResponse exchange(const HttpRequest& request, const std::stop_token& stop);
};

} // namespace platform
