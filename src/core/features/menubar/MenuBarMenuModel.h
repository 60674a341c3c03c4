#pragma once

#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/TrackWithContext.h"
#include "core/features/menubar/MenuBarFeature.h"
#include "core/features/menubar/MusicRecognitionServiceClient.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvell {

// Ends the application; the view carries it out.
struct QuitApplication {
    friend bool operator==(const QuitApplication&, const QuitApplication&) = default;
};

// Opens a web page, with "ref" added; the view carries it out.
struct OpenWebPage {
    std::string address{};
    friend bool operator==(const OpenWebPage&, const OpenWebPage&) = default;
};

// Builds the diagnostics report and offers it to the user to send to the author; the view
// carries it out.
struct ContactAuthor {
    friend bool operator==(const ContactAuthor&, const ContactAuthor&) = default;
};

using MenuBarCommand = std::variant<MenuBarFeature::Action, QuitApplication, OpenWebPage, ContactAuthor>;

// The keys of the menu's commands, as portable key sequence texts. They work wherever an
// Orvell window has the focus too, not only in the open menu.
struct MenuBarShortcuts {
    static constexpr std::string_view toggleListening = "Ctrl+L";
    static constexpr std::string_view showHistory = "Ctrl+Y";
    static constexpr std::string_view showChannels = "Ctrl+0";
    static constexpr std::string_view showSettings = "Ctrl+,";
    static constexpr std::string_view quit = "Ctrl+Q";
};

// One line of the menu-bar menu, top to bottom.
struct MenuBarMenuEntry {
    enum class Kind {
        item,
        separator,
        // The heading of the section that follows.
        sectionHeader,
        // Text that cannot be chosen.
        placeholder,
        // A recent listen, shown as its submenu.
        track,
        // A submenu of `children`.
        submenu,
    };

    Kind kind = Kind::item;
    std::string text{};
    bool isEnabled = true;
    // Portable key sequence text ("Ctrl+L").
    std::optional<std::string> shortcut{};
    std::optional<MenuBarCommand> command{};
    // For a track row.
    std::optional<TrackWithContext> track{};
    std::vector<MenuBarMenuEntry> children{};
    // The name of the symbol shown before the text, if any.
    std::optional<std::string> symbol{};

    friend bool operator==(const MenuBarMenuEntry&, const MenuBarMenuEntry&) = default;
};

// The pages the Help submenu links to, each empty when the build has no address for it, and
// whether there is an author to contact.
struct MenuBarHelp {
    std::string website{};
    std::string documentation{};
    std::string forum{};
    bool canContactAuthor = false;

    // From the addresses the build was configured with.
    static MenuBarHelp configured();

    friend bool operator==(const MenuBarHelp&, const MenuBarHelp&) = default;
};

// What the menu-bar menu shows.
struct MenuBarMenuInput {
    std::vector<TrackWithContext> recentTracks{};
    MusicRecognitionStatus recognition{};
    std::set<ChannelInstanceID> brokenInstances{};
    // The registry's instance rows, for the name of a failing instance.
    std::vector<ChannelInstance> channelInstances{};
    MenuBarUpdateStatus updateStatus{};
    // The combination recorded for the "recognizeNow" global shortcut.
    std::optional<std::string> recognizeNowShortcut{};
    std::string appName{};
    MenuBarHelp help{};

    // What the feature's state shows, under the application's name, with the configured help.
    static MenuBarMenuInput from(const MenuBarFeature::State& state, std::string appName);
};

// The menu's entries. Choices that depend on the services' state (start or stop listening, which
// failing instance to select) are fixed here, so an item acts on what the user saw.
std::vector<MenuBarMenuEntry> menuBarMenuEntries(const MenuBarMenuInput& input);

// The warning text for the failing instances, nothing while none fails; and the instance that
// choosing it selects: the one whose identifier sorts first.
struct ChannelHealthWarning {
    std::string text{};
    ChannelInstanceID firstInstance{};

    friend bool operator==(const ChannelHealthWarning&, const ChannelHealthWarning&) = default;
};
std::optional<ChannelHealthWarning>
channelHealthWarning(const std::set<ChannelInstanceID>& brokenInstances,
                     const std::vector<ChannelInstance>& channelInstances);

} // namespace orvell
