#include "core/lifecycle/ShazamMirrorToggleObserver.h"

namespace orvell {

ShazamMirrorToggleObserver::ShazamMirrorToggleObserver(std::shared_ptr<platform::UserDefaults> defaults,
                                                       std::function<void(bool isEnabled)> onEnabledChange)
    : defaults_(std::move(defaults)), onEnabledChange_(std::move(onEnabledChange)) {
    // Deliveries run on the main queue and stop with the observation, which this object owns.
    observation_ = defaults_->observe(std::string(settingKey), [this](const auto&) {
        onEnabledChange_(defaults_->boolValue(settingKey).value_or(false));
    });
}

} // namespace orvell
