#pragma once

#include <functional>

namespace orvell {

// The state of one release-notes window's "Mark as read": whether it runs and whether the last
// one failed. A press while one runs does nothing.
class ChangelogWindowPresentation {
public:
    // `markAsReadOperation` throws when the read state could not be stored.
    ChangelogWindowPresentation(std::function<void()> markAsReadOperation, std::function<void()> dismiss);

    bool isAcknowledging() const { return isAcknowledging_; }
    bool acknowledgementFailed() const { return acknowledgementFailed_; }

    // On success closes the window; on failure shows the failure line and stays open.
    void markAsRead();

    // Called after each change of either flag.
    void onChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void set(bool isAcknowledging, bool acknowledgementFailed);

    bool isAcknowledging_ = false;
    bool acknowledgementFailed_ = false;
    std::function<void()> markAsReadOperation_;
    std::function<void()> dismiss_;
    std::function<void()> changed_ = [] {};
};

} // namespace orvell
