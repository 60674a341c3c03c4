#pragma once

namespace orvell {

// What one release-notes window shows of its "Mark as read": while it runs the button is disabled
// and turns a progress indicator; after a failure the red line asks to try again.
struct ChangelogWindowPresentation {
    bool isAcknowledging = false;
    bool acknowledgementFailed = false;
    friend bool operator==(const ChangelogWindowPresentation&, const ChangelogWindowPresentation&) = default;
};

} // namespace orvell
