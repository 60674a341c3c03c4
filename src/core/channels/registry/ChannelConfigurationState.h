#pragma once

#include "core/channels/registry/ChannelRegistry.h"
#include "platform/store/StoreObservation.h"

#include <memory>
#include <vector>

namespace orvell {

// Announces that some channel instance's configuration changed: credentials stored or cleared,
// an instance added, renamed, enabled, disabled or removed. Views read configurationVersion to
// rebuild what depends on it (the menu's channel actions); services that are no views hear
// AppEvents::channelConfigurationChanged(). The version lives on the main queue.
class ChannelConfigurationState : public std::enable_shared_from_this<ChannelConfigurationState> {
public:
    explicit ChannelConfigurationState(ChannelRegistry registry);

    // The changes announced since launch. Main queue.
    int configurationVersion() const;

    // Calls `changed` on the main queue after each change of the version, while the observation
    // lives. Main queue.
    [[nodiscard]] platform::StoreObservation observe(platform::StoreObservation::Callback changed);

    // Has the registry ask every channel again whether it is configured, blocking for the
    // keychain and settings reads, then, on the main queue, adds 1 to the version, logs it and
    // posts the event. So whoever sees the new version or the event sees the new answers. Call
    // it off the main queue; it returns once the rest is queued.
    void notifyConfigurationChanged();

private:
    void announceChange();

    const ChannelRegistry registry_;
    int configurationVersion_ = 0;
    std::vector<std::weak_ptr<platform::StoreObservation::Callback>> observers_;
};

// Live: one instance per process, made on first use over the channelRegistry dependency. Test: an
// instance of its own, also over the channelRegistry dependency as it is on first use.
struct ChannelConfigurationStateKey {
    using Value = std::shared_ptr<ChannelConfigurationState>;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
