#pragma once

#include "platform/http/HttpExchangeObserver.h"

namespace plintha {

// Records each HTTP exchange of the process as an "http.client" span of the transaction current on
// its thread, and sends each response with a status of 500 to 599 as an "HTTPClientError" event,
// through the current SentryClient. The exchanges with the error-tracking service itself are
// left out.
class SentryHttpObserver final : public platform::HttpExchangeObserver {
public:
    static constexpr int firstFailedStatus = 500;
    static constexpr int lastFailedStatus = 599;

    void exchangeEnded(const platform::HttpExchange& exchange) noexcept override;
};

} // namespace plintha
