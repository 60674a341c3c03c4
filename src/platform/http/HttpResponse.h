#pragma once

#include "platform/http/HttpHeaders.h"

#include <string>
#include <vector>

namespace platform {

struct HttpResponse {
    int status = 0;
    HttpHeaders headers{};
    std::string body{};
    // Where the response came from after redirects.
    std::string url{};
    // The secrets the request carried (tokens, keys, passwords), which a log of this response
    // must not show even where the server echoes them. Filled in by whoever sent the request.
    std::vector<std::string> requestCredentials{};
};

} // namespace platform
