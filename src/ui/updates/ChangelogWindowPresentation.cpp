/*
 * Runs the mark synchronously and reports its two flags around it: running before the operation,
 * then either failed, or dismissed and reset.
 */
#include "ui/updates/ChangelogWindowPresentation.h"

#include <exception>

namespace orvell {

ChangelogWindowPresentation::ChangelogWindowPresentation(std::function<void()> markAsReadOperation,
                                                         std::function<void()> dismiss)
    : markAsReadOperation_(std::move(markAsReadOperation)), dismiss_(std::move(dismiss)) {}

void ChangelogWindowPresentation::set(bool isAcknowledging, bool acknowledgementFailed) {
    if (isAcknowledging == isAcknowledging_ && acknowledgementFailed == acknowledgementFailed_) return;
    isAcknowledging_ = isAcknowledging;
    acknowledgementFailed_ = acknowledgementFailed;
    changed_();
}

void ChangelogWindowPresentation::markAsRead() {
    if (isAcknowledging_) return;
    set(true, false);
    try {
        markAsReadOperation_();
    } catch (const std::exception&) {
        set(false, true);
        return;
    }
    // The running flag is still set here, so a markAsRead() called from within dismiss_ returns at
    // once.
    dismiss_();
    set(false, false);
}

} // namespace orvell
