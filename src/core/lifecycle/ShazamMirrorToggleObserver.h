#pragma once

#include "platform/defaults/DefaultsObservation.h"
#include "platform/defaults/UserDefaults.h"

#include <functional>
#include <memory>
#include <string_view>

namespace orvell {

// Keeps the Shazam library mirror in step with its setting: after every later change of
// "mirrorNewShazamEntries" it calls `onEnabledChange` on the main queue with the setting's value
// at that moment (not the value of the change, which may be stale by then). The value in effect at
// creation calls nothing. Nothing is called once the observer is gone.
class ShazamMirrorToggleObserver {
public:
    static constexpr std::string_view settingKey = "mirrorNewShazamEntries";

    ShazamMirrorToggleObserver(std::shared_ptr<platform::UserDefaults> defaults,
                               std::function<void(bool isEnabled)> onEnabledChange);

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::function<void(bool)> onEnabledChange_;
    platform::DefaultsObservation observation_;
};

} // namespace orvell
