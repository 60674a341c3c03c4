#pragma once

#include "platform/http/HttpHeaders.h"

#include <string>

namespace platform {

struct HttpResponse {
    int status = 0;
    HttpHeaders headers{};
    std::string body{};
    // Where the response came from after redirects.
    std::string url{};
};

} // namespace platform
