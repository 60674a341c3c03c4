#pragma once

#include "platform/http/HttpHeaders.h"

#include <chrono>
#include <string>

namespace platform {

// Every field has an initializer so that designated initializers may leave any of them out.
struct HttpRequest {
    std::string method = "GET";
    std::string url{};
    HttpHeaders headers{};
    std::string body{};
    // The whole exchange, redirects included, must finish within this time.
    std::chrono::milliseconds timeout{60'000};
};

} // namespace platform
