#pragma once

#include "platform/defaults/SharedValues.h"

#include <array>
#include <functional>
#include <string_view>

namespace orvell {

// The in-memory flags that the application's windows hold true while they are on screen, in the
// order they are asked.
inline constexpr std::array<std::string_view, 5> appWindowFlags{
    "isChannelsWindowVisible", "isSettingsWindowVisible", "isWelcomeWindowVisible", "isHistoryWindowVisible",
    "isChangelogWindowVisible"};

// Whether any application window is on screen: a window's flag, else an open manual post dialog
// (those keep no flag). Read afresh on every call. Main thread.
bool anyAppWindowVisible(const platform::SharedValues& flags,
                         const std::function<bool()>& anyPostDialogVisible);

} // namespace orvell
