#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/http/HttpClient.h"
#include "plintha/errortracking/ErrorHandler.h"
#include "plintha/errortracking/SentryDsn.h"
#include "plintha/errortracking/SentrySampler.h"
#include "plintha/errortracking/SentryTrace.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace plintha {

// What every event of a run carries.
struct SentryOptions {
    std::string dsn;
    std::string environment;
    std::string release;
    std::string dist;
    // The share of transactions recorded, from 0 to 1.
    double tracesSampleRate = 0.0;
};

// Sends errors and messages to the error-tracking service as envelopes. Capturing only queues
// the event; a thread of the client's own sends them one at a time, so the caller never waits
// for the network. The queue is bounded: when the service cannot keep up, new events are
// dropped.
class SentryClient {
public:
    static constexpr std::size_t defaultQueueCapacity = 64;
    static constexpr std::string_view clientName = "orvell-sentry/1.0";
    static constexpr std::string_view contextName = "Custom Metadata";

    struct Dependencies {
        std::shared_ptr<platform::HttpClient> http;
        platform::UUIDGenerator ids;
        platform::DateGenerator dates;
        // Measures the time stop() grants for sending what is queued.
        std::shared_ptr<platform::Clock> clock;
        // What decides the sampling of traces; uniform random draws when null.
        SentrySampler::Draws traceDraws{};
    };

    // Throws std::invalid_argument when the options' data source name does not parse.
    SentryClient(SentryOptions options, Dependencies dependencies,
                 std::size_t queueCapacity = defaultQueueCapacity);
    // stop() with a short limit, unless it already ran.
    ~SentryClient();

    SentryClient(const SentryClient&) = delete;
    SentryClient& operator=(const SentryClient&) = delete;

    // Sets the context "Custom Metadata" to `metadata` and sends the error with it. The context
    // stays, so later events carry it until the next call replaces it.
    void captureError(const std::exception& error, const ErrorMetadata& metadata);

    void captureMessage(std::string_view message);

    // A trace of the work `name` that starts now, or null when the sampler leaves it out.
    std::shared_ptr<SentryTrace> startTransaction(std::string name, std::string operation);
    // Sends the trace as a transaction that ends now with `status`.
    void finishTransaction(const SentryTrace& trace, std::string_view status);
    // Sends a response with a server error to one of the process's requests as an
    // "HTTPClientError" event, secrets filtered, linked to `trace` when there is one.
    void captureHttpClientError(const platform::HttpRequest& request, const platform::HttpResponse& response,
                                const SentryTrace* trace);
    // Whether the request goes to the error-tracking service itself.
    bool isOwnRequest(const platform::HttpRequest& request) const;
    // 16 lower-case hexadecimal digits.
    std::string makeSpanId() const;

    // Gives the queued events up to `limit` to go out, then cancels what is left. Events captured
    // afterwards are dropped. Returns once the sending thread has ended.
    void stop(platform::Clock::Duration limit);

    // The client that SentryReporter and the live capture client send through; null while error
    // tracking is off.
    static std::shared_ptr<SentryClient> current();
    static void setCurrent(std::shared_ptr<SentryClient> client);

private:
    nlohmann::json makeEvent(std::string_view level, nlohmann::json contexts) const;
    // Expects mutex_ to be held.
    void enqueue(nlohmann::json event);
    void send(std::stop_token stop);
    // The envelope header's account of the trace of a transaction; null for other events.
    nlohmann::json traceHeader(const nlohmann::json& event) const;
    void deliver(const nlohmann::json& event, std::stop_token stop) const;

    const SentryOptions options_;
    const SentryDsn dsn_;
    const Dependencies dependencies_;
    const std::size_t queueCapacity_;
    const SentrySampler sampler_;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    nlohmann::json contexts_ = nlohmann::json::object();
    std::deque<nlohmann::json> queue_;
    bool isSending_ = false;
    bool isStopping_ = false;
    std::stop_source drained_;
    std::jthread sender_;
};

} // namespace plintha
