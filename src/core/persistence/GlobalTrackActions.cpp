/*
 * Keeps one process-wide GlobalTrackActions pointer, which setShared() must install before
 * shared() is first called, or the latter throws.
 */
#include "core/persistence/GlobalTrackActions.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace orvell {

namespace {
std::shared_ptr<GlobalTrackActions>& installed() {
    static std::shared_ptr<GlobalTrackActions> actions;
    return actions;
}
} // namespace

std::shared_ptr<GlobalTrackActions> GlobalTrackActions::shared() {
    auto actions = std::atomic_load(&installed());
    if (!actions)
        throw std::logic_error("GlobalTrackActions::shared() used before GlobalTrackActions::setShared()");
    // The caller's own shared_ptr keeps the object alive even if setShared() replaces it.
    return actions;
}

void GlobalTrackActions::setShared(std::shared_ptr<GlobalTrackActions> actions) {
    std::atomic_store(&installed(), std::move(actions));
}

} // namespace orvell
