/*
 * Keeps the process's one exchange observer behind a mutex, so that any thread may replace or
 * fetch it.
 */
#include "platform/http/HttpExchangeObserver.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

struct InstalledObserver {
    std::mutex mutex;
    std::shared_ptr<HttpExchangeObserver> observer;
};

InstalledObserver& installedObserver() {
    static InstalledObserver installed;
    return installed;
}

} // namespace

void HttpExchangeObserver::install(std::shared_ptr<HttpExchangeObserver> observer) {
    auto& installed = installedObserver();
    std::lock_guard lock(installed.mutex);
    // The old observer leaves in the parameter, which outlives the lock, so its destructor cannot
    // run under the mutex.
    std::swap(installed.observer, observer);
}

std::shared_ptr<HttpExchangeObserver> HttpExchangeObserver::installed() {
    auto& installed = installedObserver();
    std::lock_guard lock(installed.mutex);
    return installed.observer;
}

} // namespace platform
