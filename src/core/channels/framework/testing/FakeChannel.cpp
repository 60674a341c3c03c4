/*
 * Holds the script that fake channels follow: a test sets failures, track actions and a batch
 * limit, the channels report through perform and read the settings back, and calls() returns what
 * was recorded. One mutex guards all the fields, and the getters hand out copies, so a test can
 * look while channels work on other threads.
 */
#include "core/channels/framework/testing/FakeChannel.h"

#include <utility>

namespace orvell::testing {

std::vector<FakeChannelScript::Call> FakeChannelScript::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeChannelScript::setFailure(const std::string& operation, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (error) {
        failures_.insert_or_assign(operation, std::move(error));
    } else {
        failures_.erase(operation);
    }
}

void FakeChannelScript::setTrackActions(std::vector<ChannelTrackAction> actions) {
    std::lock_guard lock(mutex_);
    trackActions_ = std::move(actions);
}

void FakeChannelScript::setPublishBatchLimit(std::optional<int> limit) {
    std::lock_guard lock(mutex_);
    publishBatchLimit_ = limit;
}

void FakeChannelScript::perform(const std::string& operation, const ChannelInstanceID& instanceID,
                                std::optional<platform::UUID> listenID) {
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the failure is looked up, so calls() lists failed calls too. The failure
        // stays set: two calls of "write" throw it twice.
        calls_.push_back({operation, instanceID, listenID});
        if (const auto found = failures_.find(operation); found != failures_.end()) failure = found->second;
    }
    if (failure) std::rethrow_exception(failure);
}

std::vector<ChannelTrackAction> FakeChannelScript::trackActions() const {
    std::lock_guard lock(mutex_);
    return trackActions_;
}

std::optional<int> FakeChannelScript::publishBatchLimit() const {
    std::lock_guard lock(mutex_);
    return publishBatchLimit_;
}

} // namespace orvell::testing
