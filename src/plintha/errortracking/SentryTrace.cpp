#include "plintha/errortracking/SentryTrace.h"

#include "plintha/errortracking/SentryEnvelope.h"

namespace plintha {

SentryTrace::SentryTrace(std::string traceId, std::string spanId, std::string name, std::string operation,
                         platform::Date started)
    : traceId_(std::move(traceId)), spanId_(std::move(spanId)), name_(std::move(name)),
      operation_(std::move(operation)), started_(started) {}

void SentryTrace::addSpan(nlohmann::json span) {
    std::lock_guard lock(mutex_);
    spans_.push_back(std::move(span));
}

void SentryTrace::setTag(std::string key, std::string value) {
    std::lock_guard lock(mutex_);
    tags_[std::move(key)] = std::move(value);
}

nlohmann::json SentryTrace::event(std::string_view status, platform::Date ended) const {
    std::lock_guard lock(mutex_);
    return {
        {"type", "transaction"},
        {"transaction", name_},
        {"transaction_info", {{"source", "custom"}}},
        {"start_timestamp", SentryEnvelope::timestamp(started_)},
        {"timestamp", SentryEnvelope::timestamp(ended)},
        {"trace", {{"trace_id", traceId_}, {"span_id", spanId_}, {"op", operation_}, {"status", status}}},
        {"tags", tags_},
        {"spans", spans_},
    };
}

} // namespace plintha
