#pragma once

#include "core/database/ChannelType.h"
#include "platform/defaults/UserDefaults.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// The two pickers that choose what a click does: on a track notification (General section), and
// on the Now Playing widget (Widgets section). A choice is a channel type, or nothing.
enum class ClickActionPicker { notification, widget };

// Nothing first, then each of Apple Music, Spotify, Last.fm, ListenBrainz and Deezer that
// `isEnabled`, in that order; the notification picker ends with Shortcuts when it is enabled.
std::vector<std::optional<ChannelType>> clickActionChoices(ClickActionPicker picker,
                                                           const std::function<bool(ChannelType)>& isEnabled);

// The text of a choice in the current locale: "None", "Open in Spotify", "Run Shortcuts
// workflow" (notification picker) or "Open track in Spotify" (widget picker).
std::string clickActionLabel(ClickActionPicker picker, std::optional<ChannelType> choice);

// The stored choice of the picker's setting; nothing when absent or no channel type's raw value.
std::optional<ChannelType> clickActionSelection(ClickActionPicker picker,
                                                const platform::UserDefaults& defaults);
// Stores the choice's raw value, or removes the setting for nothing.
void selectClickAction(ClickActionPicker picker, platform::UserDefaults& defaults,
                       std::optional<ChannelType> choice);

} // namespace orvell
