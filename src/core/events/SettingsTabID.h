#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace orvell {

// The tabs of the Settings window; its raw value is its identity.
enum class SettingsTabID { settings, permissions, about };

template <>
struct RawValues<SettingsTabID> {
    static constexpr std::array cases{
        std::pair{SettingsTabID::settings, std::string_view("settings")},
        std::pair{SettingsTabID::permissions, std::string_view("permissions")},
        std::pair{SettingsTabID::about, std::string_view("about")},
    };
};

// The tab the Settings window shows, in the process's shared values (never stored): the
// Settings window, the launch and the recognition service's permission nudge set it.
struct SelectedSettingsTab {
    static constexpr std::string_view key = "selectedSettingsTab";

    // `settings` until something else was set in this run.
    static SettingsTabID get();
    static void set(SettingsTabID tab);
};

} // namespace orvell
