#include "plintha/errortracking/SentryTransaction.h"

#include "plintha/errortracking/SentryClient.h"

namespace plintha {

namespace {

thread_local std::shared_ptr<SentryTrace> currentTrace;

std::shared_ptr<SentryTrace> startedTrace(const std::shared_ptr<SentryClient>& client, std::string name,
                                          std::string operation) {
    return client ? client->startTransaction(std::move(name), std::move(operation)) : nullptr;
}

} // namespace

SentryTransaction::SentryTransaction(std::string name, std::string operation)
    : client_(SentryClient::current()), trace_(startedTrace(client_, std::move(name), std::move(operation))),
      scope_(trace_) {}

SentryTransaction::~SentryTransaction() {
    if (trace_) client_->finishTransaction(*trace_, isFailed_ ? "internal_error" : "ok");
}

void SentryTransaction::setTag(std::string key, std::string value) {
    if (trace_) trace_->setTag(std::move(key), std::move(value));
}

void SentryTransaction::setFailed() {
    isFailed_ = true;
}

std::shared_ptr<SentryTrace> SentryTransaction::current() {
    return currentTrace;
}

SentryTransaction::Scope::Scope(std::shared_ptr<SentryTrace> trace) : previous_(std::move(currentTrace)) {
    currentTrace = std::move(trace);
}

SentryTransaction::Scope::~Scope() {
    currentTrace = std::move(previous_);
}

} // namespace plintha
