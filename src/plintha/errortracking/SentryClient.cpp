/*
 * Turns errors, messages, failed HTTP exchanges and finished traces into JSON events and puts them
 * in a bounded queue that one background thread empties over HTTP. mutex_ guards the queue, the
 * stop flags and contexts_, which holds the metadata of the last captured error for later events
 * to inherit. stop() refuses new events, waits until the queue has drained or a limit has passed,
 * then ends the thread. A process-wide slot with its own lock holds the client that other code
 * captures through.
 */
#include "plintha/errortracking/SentryClient.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/LockIsolated.h"
#include "platform/http/HttpError.h"
#include "plintha/appdetails/BundleLogger.h"
#include "plintha/errortracking/ErrorTypeName.h"
#include "plintha/errortracking/SentryEnvelope.h"
#include "plintha/errortracking/SentryScrubbing.h"

#include <stdexcept>

namespace plintha {

namespace {

using namespace std::chrono_literals;

constexpr auto requestTimeout = 30s;
// Shorter than requestTimeout, so destruction does not grant a slow request its full 30 seconds
// before asking it to stop.
constexpr auto stopLimitOnDestruction = 2s;

platform::LockIsolated<std::shared_ptr<SentryClient>>& currentClient() {
    static platform::LockIsolated<std::shared_ptr<SentryClient>> client;
    return client;
}

platform::Logger logger() {
    return bundleLogger("ErrorTracking");
}

SentryDsn parsedDsn(std::string_view dsn) {
    auto parsed = SentryDsn::parse(dsn);
    if (!parsed) {
        throw std::invalid_argument("The error-tracking data source name is not valid");
    }
    return *std::move(parsed);
}

} // namespace

// Members are initialised in declaration order: dsn_ reads options_ and sampler_ reads
// dependencies_ after the parameters were moved into them. sender_ is declared last, so its thread
// starts when everything it uses exists, and a bad data source name throws before there is a
// thread.
SentryClient::SentryClient(SentryOptions options, Dependencies dependencies, std::size_t queueCapacity)
    : options_(std::move(options)), dsn_(parsedDsn(options_.dsn)), dependencies_(std::move(dependencies)),
      queueCapacity_(queueCapacity),
      sampler_(options_.tracesSampleRate,
               dependencies_.traceDraws ? dependencies_.traceDraws : SentrySampler::uniformDraws()),
      sender_([this](std::stop_token stop) { send(std::move(stop)); }) {}

SentryClient::~SentryClient() {
    if (sender_.joinable()) {
        stop(stopLimitOnDestruction);
    }
}

void SentryClient::captureError(const std::exception& error, const ErrorMetadata& metadata) {
    nlohmann::json exception = {{"type", errorTypeName(error)}, {"value", error.what()}};
    std::lock_guard lock(mutex_);
    // Changes the shared contexts_ rather than a copy, so the metadata stays for later events even
    // if this one is dropped by enqueue().
    contexts_[std::string(contextName)] = nlohmann::json(metadata);
    auto event = makeEvent("error", contexts_);
    event["exception"] = {{"values", nlohmann::json::array({std::move(exception)})}};
    enqueue(std::move(event));
}

void SentryClient::captureMessage(std::string_view message) {
    std::lock_guard lock(mutex_);
    auto event = makeEvent("info", contexts_);
    event["message"] = {{"formatted", message}};
    enqueue(std::move(event));
}

std::shared_ptr<SentryTrace> SentryClient::startTransaction(std::string name, std::string operation) {
    // Sampling comes first, so a trace that is left out uses up no identifiers.
    if (!sampler_.sample()) return nullptr;
    return std::make_shared<SentryTrace>(SentryEnvelope::eventId(dependencies_.ids.generate()), makeSpanId(),
                                         std::move(name), std::move(operation), dependencies_.dates.now());
}

void SentryClient::finishTransaction(const SentryTrace& trace, std::string_view status) {
    auto transaction = trace.event(status, dependencies_.dates.now());
    std::lock_guard lock(mutex_);
    // Works on a copy so that the trace does not leak into later events. It moves from the top
    // level of the transaction into the contexts, and must be erased there before update() merges
    // the remaining keys.
    auto contexts = contexts_;
    contexts["trace"] = std::move(transaction["trace"]);
    transaction.erase("trace");
    auto event = makeEvent("info", std::move(contexts));
    // Transactions go out without the level that makeEvent() sets. In the update() that follows,
    // the trace's own values win over those of makeEvent().
    event.erase("level");
    event.update(transaction);
    enqueue(std::move(event));
}

// A 503 response gives the message "HTTP Client Error with status code: 503". URL, query and
// headers pass through SentryScrubbing; of the bodies, only the size of the response's is
// reported. The response and trace contexts go into a copy of contexts_, so they belong to this
// event alone.
void SentryClient::captureHttpClientError(const platform::HttpRequest& request,
                                          const platform::HttpResponse& response, const SentryTrace* trace) {
    const auto message = "HTTP Client Error with status code: " + std::to_string(response.status);
    nlohmann::json exception = {{"type", "HTTPClientError"},
                                {"value", message},
                                {"mechanism", {{"type", "HTTPClientError"}, {"handled", false}}}};
    nlohmann::json details = {{"url", SentryScrubbing::url(request.url)},
                              {"method", request.method},
                              {"headers", SentryScrubbing::headers(request.headers)}};
    if (const auto query = SentryScrubbing::query(request.url); !query.empty())
        details["query_string"] = query;
    std::lock_guard lock(mutex_);
    auto contexts = contexts_;
    contexts["response"] = {{"status_code", response.status},
                            {"headers", SentryScrubbing::headers(response.headers)},
                            {"body_size", response.body.size()}};
    if (trace) contexts["trace"] = {{"trace_id", trace->traceId()}, {"span_id", trace->spanId()}};
    auto event = makeEvent("error", std::move(contexts));
    event["message"] = {{"formatted", message}};
    event["exception"] = {{"values", nlohmann::json::array({std::move(exception)})}};
    event["request"] = std::move(details);
    enqueue(std::move(event));
}

bool SentryClient::isOwnRequest(const platform::HttpRequest& request) const {
    return request.url.starts_with(dsn_.envelopeUrl());
}

std::string SentryClient::makeSpanId() const {
    // The lower half, which differs between consecutive identifiers of every generator.
    return SentryEnvelope::eventId(dependencies_.ids.generate()).substr(16);
}

void SentryClient::stop(platform::Clock::Duration limit) {
    {
        std::lock_guard lock(mutex_);
        isStopping_ = true;
        // An idle sender sleeps until an event arrives and would not signal drained_, so it is
        // signalled here; otherwise stop() would wait out the whole limit. If a send is running,
        // send() signals when it finishes the last event.
        if (queue_.empty() && !isSending_) {
            drained_.request_stop();
        }
    }
    changed_.notify_all();
    try {
        // Waits without holding mutex_, which the sender needs in order to empty the queue.
        dependencies_.clock->sleepFor(limit, drained_.get_token());
    } catch (const platform::CancellationError&) {
        // Everything went out before the limit.
    }
    // Wakes a waiting sender and signals the token handed to a running request, so that join() can
    // return.
    sender_.request_stop();
    if (sender_.joinable()) {
        sender_.join();
    }
}

std::shared_ptr<SentryClient> SentryClient::current() {
    return currentClient().value();
}

void SentryClient::setCurrent(std::shared_ptr<SentryClient> client) {
    // The previous client stops outside the lock, so capturing through current() never waits for it.
    auto previous = currentClient().withValue([&client](std::shared_ptr<SentryClient>& current) {
        // After the swap the parameter holds the old client, which is returned out of the lock. If
        // that was the last reference, its destructor runs at the end of setCurrent(), which may
        // therefore block. Passing null turns capturing through current() off.
        std::swap(current, client);
        return std::move(client);
    });
}

nlohmann::json SentryClient::makeEvent(std::string_view level, nlohmann::json contexts) const {
    return {
        {"event_id", SentryEnvelope::eventId(dependencies_.ids.generate())},
        {"timestamp", SentryEnvelope::timestamp(dependencies_.dates.now())},
        {"platform", "native"},
        {"level", level},
        {"release", options_.release},
        {"dist", options_.dist},
        {"environment", options_.environment},
        {"sdk", {{"name", "orvell.sentry"}, {"version", "1.0"}}},
        {"contexts", std::move(contexts)},
    };
}

void SentryClient::enqueue(nlohmann::json event) {
    if (isStopping_) {
        return;
    }
    // A full queue drops the newest event and keeps the older ones. The event being sent has
    // already left the queue, so with a capacity of 64 up to 65 can be pending.
    if (queue_.size() >= queueCapacity_) {
        logger().error("Error tracking cannot keep up; an event was dropped");
        return;
    }
    queue_.push_back(std::move(event));
    changed_.notify_all();
}

void SentryClient::send(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Once stopped, whatever is still queued stays unsent.
    while (changed_.wait(lock, stop, [this] { return !queue_.empty(); }) && !stop.stop_requested()) {
        auto event = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so stop() cannot see an empty queue and take an
        // event still in transit for sent.
        isSending_ = true;
        // Releases the lock during the network call, so capturing threads can go on queueing.
        lock.unlock();
        deliver(event, stop);
        lock.lock();
        isSending_ = false;
        if (isStopping_ && queue_.empty()) {
            drained_.request_stop();
        }
    }
}

nlohmann::json SentryClient::traceHeader(const nlohmann::json& event) const {
    // makeEvent() sets no type, so error and message events get null here; for a transaction,
    // finishTransaction() has put the trace into the contexts read below.
    if (event.value("type", "") != "transaction") return nullptr;
    // Only recorded traces are sent, so the decision is always "true".
    return {{"trace_id", event.at("contexts").at("trace").at("trace_id")},
            {"public_key", dsn_.publicKey},
            {"release", options_.release},
            {"environment", options_.environment},
            {"transaction", event.at("transaction")},
            {"sample_rate", SentryEnvelope::sampleRate(sampler_.rate())},
            {"sampled", "true"}};
}

void SentryClient::deliver(const nlohmann::json& event, std::stop_token stop) const {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = dsn_.envelopeUrl();
    request.headers.set("Content-Type", std::string(SentryEnvelope::contentType));
    request.headers.set("X-Sentry-Auth", dsn_.authHeader(clientName));
    // The time passed here is that of sending, which can be later than the event's own timestamp
    // after a wait in the queue.
    request.body = SentryEnvelope::make(event, options_.dsn, dependencies_.dates.now(), traceHeader(event));
    request.timeout = requestTimeout;
    try {
        const auto response = dependencies_.http->send(request, stop);
        // Any 2xx status counts as accepted; a 302 or 429 is logged. The event has already left
        // the queue, so neither a refusal nor an HttpError leads to another attempt.
        if (response.status < 200 || response.status >= 300) {
            logger().error("Error tracking refused an event with HTTP status " +
                           std::to_string(response.status));
        }
    } catch (const platform::HttpError& error) {
        logger().error(std::string("Failed to send an event to error tracking: ") + error.what());
    }
}

} // namespace plintha
