/*
 * Routes plain messages either to the current SentryClient or to a spy that stores them under a
 * lock.
 */
#include "plintha/errortracking/SentryCaptureClient.h"

#include "plintha/errortracking/SentryClient.h"

namespace plintha {

void SentryCaptureClient::Spy::record(std::string message) {
    std::lock_guard lock(lock_);
    capturedMessages_.push_back(std::move(message));
}

std::vector<std::string> SentryCaptureClient::Spy::capturedMessages() const {
    std::lock_guard lock(lock_);
    return capturedMessages_;
}

SentryCaptureClient SentryCaptureClient::live() {
    return {[](const std::string& message) {
        // The client is looked up at each capture, so a later setCurrent() takes effect, and the
        // local shared_ptr keeps it alive during the call.
        if (const auto client = SentryClient::current()) {
            client->captureMessage(message);
        }
    }};
}

SentryCaptureClient SentryCaptureClient::spying(std::shared_ptr<Spy> spy) {
    return {[spy = std::move(spy)](const std::string& message) { spy->record(message); }};
}

SentryCaptureClient SentryCaptureClientKey::liveValue() {
    return SentryCaptureClient::live();
}

SentryCaptureClient SentryCaptureClientKey::testValue() {
    // Only the closure holds this spy, so its messages cannot be read back.
    return SentryCaptureClient::spying(std::make_shared<SentryCaptureClient::Spy>());
}

} // namespace plintha
