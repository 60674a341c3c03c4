#pragma once

#include "platform/http/HttpHeaders.h"
#include "platform/http/IpAddress.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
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
    // Asked about every address the exchange is about to connect to, redirects included, once the
    // name is resolved; a connection it refuses is never made and the exchange fails with
    // HttpErrorCode::refusedAddress. Proxies are not used, so that the address asked about is the
    // server's. Null allows every address.
    std::function<bool(const IpAddress&)> peerFilter{};
    // A longer body ends the exchange with HttpErrorCode::responseTooLarge.
    std::optional<std::size_t> maxBodyBytes{};
};

} // namespace platform
