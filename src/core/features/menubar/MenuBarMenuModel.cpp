/*
 * Builds the tray menu as a list of plain entries and runs nothing itself: an entry that can be
 * chosen carries a command value for whoever shows the menu. MenuBarMenuInput::from takes a
 * snapshot of the feature's state and adds the application's name and the help addresses. From
 * that input menuBarMenuEntries appends the sections from top to bottom. Helpers for optional
 * sections return nullopt when there is nothing to show, and the caller then leaves out the
 * section's separator as well.
 */
#include "core/features/menubar/MenuBarMenuModel.h"

#include "platform/l10n/Localized.h"
#include "plintha/desktop/Opening.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace orvell {

namespace {

using Entry = MenuBarMenuEntry;
using Kind = MenuBarMenuEntry::Kind;

Entry separator() {
    return Entry{.kind = Kind::separator};
}

// Leaves isEnabled at its default, whereas the inactive lines in this menu set it to false.
// Without a shortcut argument the entry has none.
Entry item(std::string text, MenuBarCommand command, std::optional<std::string> shortcut = std::nullopt) {
    return Entry{.kind = Kind::item,
                 .text = std::move(text),
                 .shortcut = std::move(shortcut),
                 .command = std::move(command)};
}

// Recovery can last while time-outs repeat, so it is a status line above the switch, which
// always stays there: listening can be stopped whatever recognition is doing.
Entry recoveryStatus() {
    // Has the kind of a normal item, but is disabled and carries no command, so choosing it can do
    // nothing.
    return Entry{.kind = Kind::item,
                 .text = platform::localized("menuBar.listening.restarting", "Restarting listening…",
                                             "Disabled menu-bar status line shown while continuous music "
                                             "recognition restarts after a degraded state. Listening means "
                                             "monitoring ambient audio, not playing music."),
                 .isEnabled = false};
}

// Looks at isListening alone, so "Stop listening" stays on offer while recognition is degraded or
// a capture problem is reported. Both forms use the same shortcut, which makes that key a toggle.
Entry listeningSwitch(const MusicRecognitionStatus& recognition) {
    if (recognition.isListening) {
        return item(
            platform::localized("menuBar.listening.stop", "Stop listening",
                                "Menu-bar action that stops continuous music recognition. Listening means "
                                "monitoring ambient audio, not playing music. Use a concise action label."),
            MenuBarFeature::Action{MenuBarFeature::StopListening{}},
            std::string(MenuBarShortcuts::toggleListening));
    }
    return item(
        platform::localized("menuBar.listening.start", "Start listening",
                            "Menu-bar action that starts continuous music recognition. Listening means "
                            "monitoring ambient audio, not playing music. Use a concise action label."),
        MenuBarFeature::Action{MenuBarFeature::StartListening{}},
        std::string(MenuBarShortcuts::toggleListening));
}

// For lines that only inform: disabled and without a command, but with the name of a symbol to
// draw beside the text.
Entry inactive(std::string text, std::string symbol) {
    return Entry{
        .kind = Kind::placeholder, .text = std::move(text), .isEnabled = false, .symbol = std::move(symbol)};
}

// One item at most: the install command, or an inactive line for a running or failed check.
std::optional<Entry> updateSection(const MenuBarUpdateStatus& status) {
    using Status = MenuBarUpdateStatus::Kind;
    // The install item sends the same CheckForUpdates action as the menu's own check item; just
    // the text differs, with the version filled in. Status none leaves the switch and yields
    // nullopt.
    switch (status.kind) {
    case Status::installable:
        return item(platform::localized("updates.menu.installVersion", "Install Version {}",
                                        "Menu-bar item that installs the available update. The "
                                        "placeholder is the version.",
                                        status.version),
                    MenuBarFeature::Action{MenuBarFeature::CheckForUpdates{}});
    case Status::checking:
        return inactive(platform::localized("updates.menu.checking", "Checking for Updates",
                                            "Inactive menu-bar item while an update check runs."),
                        "arrow.triangle.2.circlepath");
    case Status::failed:
        return inactive(platform::localized("updates.menu.checkFailed", "Update Check Failed",
                                            "Inactive menu-bar item after an update check failed."),
                        "exclamationmark.triangle");
    case Status::none:
        break;
    }
    return std::nullopt;
}

// Only the text depends on whether a one-shot attempt is running. The command is RecognizeNow in
// both cases, so the receiver has to tell a start from a cancel. A recognition of the listening
// loop does not turn the text into "Cancel Recognition", because isRecognizing is not consulted.
// The shortcut comes from the input, not from the fixed MenuBarShortcuts.
Entry oneShotRecognition(const MenuBarMenuInput& input) {
    const auto text = input.recognition.isOneShotRunning
                          ? platform::localized(
                                "menuBar.recognition.cancel", "Cancel Recognition",
                                "Menu-bar action shown while a one-shot music recognition attempt is active. "
                                "Cancels that attempt. Use a concise action label.")
                          : platform::localized(
                                "menuBar.recognition.startNow", "Recognize Now",
                                "Menu-bar action that starts one immediate music recognition attempt. Use a "
                                "concise action label.");
    return item(text, MenuBarFeature::Action{MenuBarFeature::RecognizeNow{}}, input.recognizeNowShortcut);
}

} // namespace

MenuBarMenuInput MenuBarMenuInput::from(const MenuBarFeature::State& state, std::string appName) {
    // The lists and sets are copied, so later changes to the state do not reach a menu already
    // built. The help addresses are not part of the state and are read here. Designated
    // initializers must keep the order in which the struct declares its members.
    return {.recentTracks = state.recentTracks,
            .recognition = state.recognition,
            .brokenInstances = state.brokenInstances,
            .channelInstances = state.channelInstances,
            .updateStatus = state.updateStatus,
            .recognizeNowShortcut = state.recognizeNowShortcut,
            .appName = std::move(appName),
            .help = MenuBarHelp::configured()};
}

MenuBarHelp MenuBarHelp::configured() {
    using Addresses = plintha::Opening::Addresses;
    // An address may come back empty; helpSubmenu treats that as a page to leave out.
    return {.website = plintha::Opening::address(&Addresses::website, "/orvell"),
            .documentation = plintha::Opening::documentationAddress("/orvell"),
            .forum = plintha::Opening::address(&Addresses::forum, "/c/orvell/13"),
            .canContactAuthor = plintha::Opening::hasFeedbackEmail()};
}

namespace {

// Only the pages the build has an address for; nothing at all when it has none.
std::optional<MenuBarMenuEntry> helpSubmenu(const MenuBarHelp& help) {
    MenuBarMenuEntry submenu{
        .kind = MenuBarMenuEntry::Kind::submenu,
        .text = platform::localized("app.help.menu", "Help", "Submenu of the menu-bar menu")};
    // Adds to the submenu through a reference and skips empty addresses, so the calls below need
    // no checks of their own and their order is the order in the menu.
    const auto link = [&submenu](const std::string& address, std::string text) {
        if (!address.empty()) submenu.children.push_back(item(std::move(text), OpenWebPage{address}));
    };
    link(help.website, platform::localized("app.help.website.visit", "Visit website", "Help submenu item"));
    link(help.documentation,
         platform::localized("app.help.documentation.read", "Read documentation", "Help submenu item"));
    link(help.forum, platform::localized("app.help.forum.visit", "Visit the forum", "Help submenu item"));
    if (help.canContactAuthor) {
        // The separator is added only below at least one link. With a feedback address and no
        // pages, the submenu holds the contact item alone and does not open with a separator.
        if (!submenu.children.empty()) submenu.children.push_back(separator());
        submenu.children.push_back(
            item(platform::localized("app.help.author.contact", "Contact the author",
                                     "Help submenu item; sends the diagnostics report to the author"),
                 ContactAuthor{}));
    }
    // An empty submenu is dropped here, so the caller never shows a "Help" that opens to nothing.
    if (submenu.children.empty()) return std::nullopt;
    return submenu;
}

} // namespace

// Gives the text of the warning item and the channel it leads to, or nullopt when no channel is
// broken. One broken channel is named if its instance is known; otherwise the text gives a count.
std::optional<ChannelHealthWarning>
channelHealthWarning(const std::set<ChannelInstanceID>& brokenInstances,
                     const std::vector<ChannelInstance>& channelInstances) {
    // The set is ordered by the identifiers' text, code point by code point.
    if (brokenInstances.empty()) return std::nullopt;
    // Dereferencing begin() is valid only because the empty set has returned above. The reference
    // points into the caller's set and is copied into the result.
    const auto& first = *brokenInstances.begin();
    const auto count = static_cast<std::int64_t>(brokenInstances.size());
    // Can miss, as a broken identifier need not have an instance in the list; the row may be used
    // only after the comparison with end().
    const auto row = std::ranges::find(channelInstances, first, &ChannelInstance::instanceID);
    std::string text;
    // For example, lastfm alone with a known instance gives its display name, and without one "⚠ 1
    // channel has publishing issues". With bluesky and lastfm both broken the text counts 2, even
    // if both names are known.
    if (count == 1 && row != channelInstances.end()) {
        text = platform::localized(
            "menuBar.channelHealth.singleNamed %@", "⚠ Publishing to {} not working",
            "Warning item at the top of the menu-bar menu for one broken output channel. The "
            "placeholder is a service or user-supplied channel name and must remain verbatim. "
            "Keep the warning compact.",
            row->localizedDisplayName());
    } else if (count == 1) {
        text = platform::localized(
            "menuBar.channelHealth.singleCount %lld", "⚠ {} channel has publishing issues",
            "Warning item at the top of the menu-bar menu when one broken channel has no "
            "available display name. The placeholder is always the number 1. Keep the "
            "warning compact.",
            count);
    } else {
        text = platform::localized(
            "menuBar.channelHealth.multipleCount %lld", "⚠ {} channels have publishing issues",
            "Warning item at the top of the menu-bar menu for multiple broken output "
            "channels. The placeholder is the channel count. Keep the warning compact.",
            count);
    }
    // With several broken channels the first is still passed on, so the item has one definite
    // channel to open: bluesky, in the example of bluesky and lastfm.
    return ChannelHealthWarning{.text = std::move(text), .firstInstance = first};
}

// The order of the pushes is the order on screen. Each optional section adds its separator
// together with its content, and the sections around them are never empty, so two separators never
// meet and the menu neither starts nor ends with one.
std::vector<MenuBarMenuEntry> menuBarMenuEntries(const MenuBarMenuInput& input) {
    std::vector<Entry> entries;
    // Placed first so that a failure is seen at once. Choosing it selects the channel named by
    // firstInstance, not merely the Channels window.
    if (const auto warning = channelHealthWarning(input.brokenInstances, input.channelInstances)) {
        entries.push_back(item(warning->text, MenuBarFeature::Action{MenuBarFeature::ShowBrokenChannel{
                                                  warning->firstInstance}}));
        entries.push_back(separator());
    }
    if (input.recognition.isRecognitionDegraded) entries.push_back(recoveryStatus());
    entries.push_back(listeningSwitch(input.recognition));
    entries.push_back(oneShotRecognition(input));
    // Needs no condition, since the listening switch and the recognition item above are always
    // there.
    entries.push_back(separator());

    if (auto update = updateSection(input.updateStatus)) {
        entries.push_back(std::move(*update));
        entries.push_back(separator());
    }

    // The section always has at least one line: the placeholder when there are no tracks,
    // otherwise a heading followed by the tracks.
    if (input.recentTracks.empty()) {
        entries.push_back(
            Entry{.kind = Kind::placeholder,
                  .text = platform::localized("menuBar.recentTracks.empty", "No recent tracks",
                                              "Placeholder in the app's menu-bar menu when no recently "
                                              "recognized tracks are available. Keep it concise."),
                  .isEnabled = false});
    } else {
        entries.push_back(
            Entry{.kind = Kind::sectionHeader,
                  .text = platform::localized("menuBar.recentTracks.section", "Recent Tracks",
                                              "Section heading in the app's menu-bar menu above "
                                              "recently recognized tracks."),
                  .isEnabled = false});
        // Caps the list even if the input holds more than the feature loads: with a limit of ten,
        // twelve tracks show ten and three show three. The explicit size_t lets std::min accept a
        // limit of another integer type.
        const auto shown =
            std::min<std::size_t>(input.recentTracks.size(), MenuBarFeature::recentTracksLimit);
        // A track entry carries a copy of the whole track and no text or command, so its look and
        // its actions are left to the code that shows the menu.
        for (std::size_t index = 0; index < shown; ++index)
            entries.push_back(Entry{.kind = Kind::track, .track = input.recentTracks[index]});
    }
    entries.push_back(separator());

    // From here to the help submenu there are no separators, so the optional items among these can
    // drop out without leaving a gap.
    entries.push_back(item(
        platform::localized("app.windowMenu.showHistory", "Show History",
                            "Window-opening item used in the Window menu and the app's menu-bar "
                            "menu. Opens the History window. Use a concise action label."),
        MenuBarFeature::Action{MenuBarFeature::ShowHistory{}}, std::string(MenuBarShortcuts::showHistory)));
    entries.push_back(item(
        platform::localized("app.windowMenu.configureChannels", "Configure Channels",
                            "Window-opening item used in the Window menu and the app's menu-bar "
                            "menu. Opens the Channels window. Use a concise action label."),
        MenuBarFeature::Action{MenuBarFeature::ShowChannels{}}, std::string(MenuBarShortcuts::showChannels)));
    entries.push_back(item(
        platform::localized("menuBar.settings", "Settings…", "Menu-bar item that opens the Settings window."),
        MenuBarFeature::Action{MenuBarFeature::ShowSettings{}}, std::string(MenuBarShortcuts::showSettings)));
    // A build without update checks leaves it out; the About tab says why.
    if (input.updateStatus.canCheck)
        entries.push_back(item(platform::localized("app.updates.check", "Check for Updates \u2026",
                                                   "Menu-bar item that checks for a newer version now."),
                               MenuBarFeature::Action{MenuBarFeature::CheckForUpdates{}}));
    entries.push_back(item(platform::localized("app.windowMenu.showWelcome", "Show Welcome",
                                               "Menu-bar item that opens the Welcome window again."),
                           MenuBarFeature::Action{MenuBarFeature::ShowWelcome{}}));
    // Present only when the update status says that there are release notes to open.
    if (input.updateStatus.hasReleaseNotes)
        entries.push_back(
            item(platform::localized("menuBar.whatsNew", "What's New",
                                     "Menu-bar item that opens the release notes of this version."),
                 MenuBarFeature::Action{MenuBarFeature::ShowReleaseNotes{}}));
    // Without any help content nothing is pushed, and the separator below then follows the item
    // before it.
    if (auto help = helpSubmenu(input.help)) entries.push_back(std::move(*help));
    entries.push_back(separator());
    // The command is QuitApplication itself, not wrapped in a MenuBarFeature action like the
    // window items above. The web page and contact commands of the help submenu are built the same
    // way, so whoever runs the commands must handle these apart from the feature.
    entries.push_back(
        item(platform::localized("menuBar.app.quit %@", "Quit {}",
                                 "Final item in the Orvell menu-bar menu. Quits the app. The "
                                 "placeholder is the product name Orvell and must remain verbatim.",
                                 input.appName),
             QuitApplication{}, std::string(MenuBarShortcuts::quit)));
    return entries;
}

} // namespace orvell
