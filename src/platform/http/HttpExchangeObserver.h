#pragma once

#include "platform/foundation/Date.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"

#include <memory>

namespace platform {

// One exchange that a CurlHttpClient has finished: its request, and either the response or the
// failure that stood in its place.
struct HttpExchange {
    const HttpRequest& request;
    const HttpResponse* response = nullptr;
    const HttpError* error = nullptr;
    Date started{};
    Date ended{};
};

// Told of every exchange of every CurlHttpClient once it has ended, on the thread that made it, so
// that what it records can belong to the work under way there. Error tracking watches the
// exchanges this way, whoever sends them.
class HttpExchangeObserver {
public:
    virtual ~HttpExchangeObserver() = default;

    // Must not throw.
    virtual void exchangeEnded(const HttpExchange& exchange) noexcept = 0;

    // The observer of the process from now on; null stops the observing.
    static void install(std::shared_ptr<HttpExchangeObserver> observer);
    static std::shared_ptr<HttpExchangeObserver> installed();
};

} // namespace platform
