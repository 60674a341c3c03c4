/*
 * Translates the updater window's callbacks into the four functions the update service supplies,
 * mapping feed items to releases on the way. It keeps no session state of its own; the functions
 * record when a session begins and ends.
 */
#include "core/updates/SparkleUserDriverDelegate.h"

namespace orvell {

SparkleUserDriverDelegate::SparkleUserDriverDelegate(
    std::function<void(const UpdateRelease&)> handleScheduledUpdate,
    std::function<void(const UpdateRelease::ID&)> receiveAttention, std::function<void()> finishSession,
    std::function<void()> beginSession)
    : handleScheduledUpdate_(std::move(handleScheduledUpdate)),
      receiveAttention_(std::move(receiveAttention)), finishSession_(std::move(finishSession)),
      beginSession_(std::move(beginSession)) {}

// The focus argument plays no part: only the item's critical and information-only marks decide.
bool SparkleUserDriverDelegate::shouldHandleShowingScheduledUpdate(const platform::AppcastItem& item, bool) {
    return shouldSparkleHandleScheduledUpdate(item.isCriticalUpdate, item.isInformationOnlyUpdate);
}

void SparkleUserDriverDelegate::willHandleShowingUpdate(bool handleShowingUpdate,
                                                        const platform::AppcastItem& item,
                                                        platform::UserUpdateState state) {
    const auto release = mapper_.map(item);
    // True means the updater shows the update, so a session begins. False hands over a scheduled
    // update; for a user's own check neither function is called.
    if (handleShowingUpdate)
        beginSession_();
    else if (!state.userInitiated)
        handleScheduledUpdate_(release);
}

void SparkleUserDriverDelegate::didReceiveUserAttention(const platform::AppcastItem& item) {
    receiveAttention_(mapper_.map(item).id);
}

void SparkleUserDriverDelegate::willFinishUpdateSession() {
    finishSession_();
}

} // namespace orvell
