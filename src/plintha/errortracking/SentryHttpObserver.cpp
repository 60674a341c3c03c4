#include "plintha/errortracking/SentryHttpObserver.h"

#include "plintha/errortracking/SentryClient.h"
#include "plintha/errortracking/SentryEnvelope.h"
#include "plintha/errortracking/SentryScrubbing.h"
#include "plintha/errortracking/SentryTransaction.h"

#include <map>
#include <string>

namespace plintha {

namespace {

// The span status that a response status, or a failure without one, stands for.
std::string spanStatus(const platform::HttpExchange& exchange) {
    if (!exchange.response) {
        if (exchange.error && exchange.error->code() == platform::HttpErrorCode::cancelled)
            return "cancelled";
        if (exchange.error && exchange.error->code() == platform::HttpErrorCode::timedOut)
            return "deadline_exceeded";
        return "internal_error";
    }
    static const std::map<int, std::string> statuses{
        {400, "invalid_argument"}, {401, "unauthenticated"},   {403, "permission_denied"},
        {404, "not_found"},        {409, "already_exists"},    {429, "resource_exhausted"},
        {499, "cancelled"},        {500, "internal_error"},    {501, "unimplemented"},
        {503, "unavailable"},      {504, "deadline_exceeded"},
    };
    const auto status = exchange.response->status;
    if (status < 400) return "ok";
    if (const auto found = statuses.find(status); found != statuses.end()) return found->second;
    return status < 500 ? "failed_precondition" : "internal_error";
}

nlohmann::json span(const platform::HttpExchange& exchange, const SentryTrace& trace, std::string spanId) {
    const auto& request = exchange.request;
    const auto url = SentryScrubbing::url(request.url);
    nlohmann::json data = {{"url", url}, {"http.request.method", request.method}};
    if (const auto query = SentryScrubbing::query(request.url); !query.empty()) data["http.query"] = query;
    if (exchange.response) data["http.response.status_code"] = exchange.response->status;
    return {
        {"trace_id", trace.traceId()},
        {"span_id", std::move(spanId)},
        {"parent_span_id", trace.spanId()},
        {"op", "http.client"},
        {"description", request.method + " " + url},
        {"start_timestamp", SentryEnvelope::timestamp(exchange.started)},
        {"timestamp", SentryEnvelope::timestamp(exchange.ended)},
        {"status", spanStatus(exchange)},
        {"data", std::move(data)},
    };
}

} // namespace

void SentryHttpObserver::exchangeEnded(const platform::HttpExchange& exchange) noexcept {
    const auto client = SentryClient::current();
    if (!client || client->isOwnRequest(exchange.request)) return;
    try {
        const auto trace = SentryTransaction::current();
        if (trace) trace->addSpan(span(exchange, *trace, client->makeSpanId()));
        if (exchange.response && exchange.response->status >= firstFailedStatus &&
            exchange.response->status <= lastFailedStatus) {
            client->captureHttpClientError(exchange.request, *exchange.response, trace.get());
        }
    } catch (const std::exception&) {
        // Error tracking never breaks the exchange it watches.
    }
}

} // namespace plintha
