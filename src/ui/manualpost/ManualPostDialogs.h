#pragma once

#include "core/channels/posting/ManualPostDialogClient.h"
#include "core/features/manualpost/ActivityPubPostDialogFeature.h"
#include "core/features/manualpost/BlueskyPostDialogFeature.h"
#include "ui/manualpost/PostDialog.h"

#include <memory>

namespace orvell {

// Opens the manual post dialogs: at most one of each kind, a new one replacing the open one of its
// kind (whose unsent text is lost, as the user asked for another track). A dialog is released once
// it has closed. Main thread; the client may be called from any thread.
class ManualPostDialogs {
public:
    using ActivityPubDialog = PostDialog<ActivityPubPostDialogFeature>;
    using BlueskyDialog = PostDialog<BlueskyPostDialogFeature>;

    ManualPostDialogs() = default;
    ManualPostDialogs(const ManualPostDialogs&) = delete;
    ManualPostDialogs& operator=(const ManualPostDialogs&) = delete;

    void showActivityPub(const TrackWithContext& track);
    void showBluesky(const TrackWithContext& track);

    ActivityPubDialog* activityPubDialog() const { return activityPub_.get(); }
    // Whether a post dialog is on screen.
    bool anyVisible() const;
    BlueskyDialog* blueskyDialog() const { return bluesky_.get(); }

    // Opens the dialogs on the main queue; this object must outlive its use.
    ManualPostDialogClient client();
    // Closes the open dialogs at once, dropping their work; for the end of the program.
    void closeAll();

private:
    template <class Dialog>
    void show(std::unique_ptr<Dialog>& slot, const TrackWithContext& track);

    std::unique_ptr<ActivityPubDialog> activityPub_;
    std::unique_ptr<BlueskyDialog> bluesky_;
};

} // namespace orvell
