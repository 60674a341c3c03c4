/*
 * Keeps the policy in one process-wide atomic flag that starts off, so repeating a call changes
 * nothing.
 */
#include "core/lifecycle/DockIcon.h"

#include <atomic>

namespace orvell {

namespace {
std::atomic<bool> isRegular{false};
} // namespace

bool DockIcon::isEnabled() {
    return isRegular.load();
}

void DockIcon::show() {
    isRegular.store(true);
}

void DockIcon::hide() {
    isRegular.store(false);
}

} // namespace orvell
