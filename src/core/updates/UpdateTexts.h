#pragma once

#include "core/updates/UpdateModel.h"

#include <optional>
#include <string>

namespace orvell {

// The symbols the update views show, by the names of the system's symbol set.
enum class UpdateSymbol {
    none,
    progress,
    checkmarkCircle,
    exclamationmarkTriangle,
    arrowDownCircle,
    questionmarkCircle
};

// What the status banner shows for an availability.
struct UpdateBannerContent {
    UpdateSymbol symbol = UpdateSymbol::none;
    std::string text{};
    // Only an installable release offers "Install Update".
    std::optional<std::string> installButton{};
    friend bool operator==(const UpdateBannerContent&, const UpdateBannerContent&) = default;
};

// The update centre's one action, by availability.
enum class UpdateCenterAction { none, showUpdate, checkForUpdates };

struct UpdateCenterContent {
    std::string title{};
    UpdateCenterAction action = UpdateCenterAction::none;
    std::string actionText{};
    // A shown action that cannot run says why.
    std::optional<std::string> disabledReason{};
    friend bool operator==(const UpdateCenterContent&, const UpdateCenterContent&) = default;
};

// The time of day of `lastCheckedAt` is written in the locale and time zone given (empty: the
// current locale and the system's zone).
UpdateBannerContent updateBannerContent(const UpdateAvailability& availability,
                                        const std::string& locale = {}, const std::string& timeZone = {});
UpdateCenterContent updateCenterContent(const UpdateAvailability& availability);

} // namespace orvell
