#pragma once

#include "core/updates/SparkleReleaseMapper.h"
#include "platform/updater/UpdaterDelegates.h"

#include <functional>

namespace orvell {

// Sits in the updater's window and splits scheduled updates: critical and information-only ones
// the updater shows itself, every other one goes back to the application to announce gently.
class SparkleUserDriverDelegate final : public platform::UserDriverDelegate {
public:
    SparkleUserDriverDelegate(std::function<void(const UpdateRelease&)> handleScheduledUpdate,
                              std::function<void(const UpdateRelease::ID&)> receiveAttention,
                              std::function<void()> finishSession, std::function<void()> beginSession);

    static bool shouldSparkleHandleScheduledUpdate(bool isCritical, bool isInformationOnly) {
        return isCritical || isInformationOnly;
    }

    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    bool shouldHandleShowingScheduledUpdate(const platform::AppcastItem& item, bool immediateFocus) override;
    void willHandleShowingUpdate(bool handleShowingUpdate, const platform::AppcastItem& item,
                                 platform::UserUpdateState state) override;
    void didReceiveUserAttention(const platform::AppcastItem& item) override;
    void willFinishUpdateSession() override;

private:
    SparkleReleaseMapper mapper_;
    std::function<void(const UpdateRelease&)> handleScheduledUpdate_;
    std::function<void(const UpdateRelease::ID&)> receiveAttention_;
    std::function<void()> finishSession_;
    std::function<void()> beginSession_;
};

} // namespace orvell
