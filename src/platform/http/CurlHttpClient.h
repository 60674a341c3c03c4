#pragma once

#include "platform/http/HttpClient.h"

namespace platform {

// HttpClient over libcurl: http and https only, certificates always verified, redirects followed
// up to a limit. One connection per request; safe to use from many threads at once.
class CurlHttpClient : public HttpClient {
public:
    CurlHttpClient();

    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override;
};

} // namespace platform
