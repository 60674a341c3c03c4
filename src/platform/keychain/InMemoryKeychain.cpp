/*
 * Keeps items in a map keyed by the pair of service and account, so two services can use the same
 * account name. Each item operation takes the mutex and checks for a switched-on failure before it
 * touches the map, which is why a failing call leaves the items as they were.
 */
#include "platform/keychain/InMemoryKeychain.h"

namespace platform {

void InMemoryKeychain::set(const std::string& service, const std::string& account, const std::string& value) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    items_.insert_or_assign({service, account}, value);
}

std::optional<std::string> InMemoryKeychain::get(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    if (const auto found = items_.find({service, account}); found != items_.end()) return found->second;
    return std::nullopt;
}

void InMemoryKeychain::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    items_.erase({service, account});
}

void InMemoryKeychain::removeAll(const std::string& service) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    std::erase_if(items_, [&](const auto& item) { return item.first.first == service; });
}

void InMemoryKeychain::setFailure(std::optional<KeychainErrorCode> code) {
    std::lock_guard lock(mutex_);
    failure_ = code;
}

// Reads failure_ without locking, so the caller must already hold mutex_.
void InMemoryKeychain::throwIfFailing() const {
    if (failure_) throw KeychainError(*failure_, "failure switched on for the test");
}

} // namespace platform
