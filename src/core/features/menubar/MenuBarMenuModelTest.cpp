/*
 * Checks the menu that menuBarMenuEntries builds from a MenuBarMenuInput, with no view or service
 * involved. Each test starts from input(), where nothing but the application's name is set,
 * changes the fields it is about and compares the resulting entries. Many checks address rows by
 * position, counting from the quiet menu: the listening switch at 0, the recognition item at 1, a
 * separator at 2 and the next section from 3. A row added near the top therefore moves the indexes
 * used in several tests.
 */
#include "core/features/menubar/MenuBarMenuModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace orvell {
namespace {

using Entry = MenuBarMenuEntry;
using Kind = MenuBarMenuEntry::Kind;
using Action = MenuBarFeature::Action;

// The number becomes both the title and the last byte of the listen's identifier, so two calls
// with 25 give equal values and different small numbers give different ones. The cast keeps a
// single byte, so identifiers repeat from 256 on: 256 gives the same one as 0.
TrackWithContext listen(int number) {
    platform::UUID::Bytes bytes{};
    bytes.back() = static_cast<std::uint8_t>(number);
    return TrackWithContext{.track = {.title = "Song " + std::to_string(number)},
                            .listen = {.id = platform::UUID(bytes)}};
}

// Reduces the entries to one string per row, so that order and wording can be compared in a single
// check. Only the given level is read: a submenu contributes its own text, not that of its
// children.
std::vector<std::string> texts(const std::vector<Entry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case Kind::separator:
            result.push_back("---");
            break;
        // The track is dereferenced unchecked, so a row of this kind must carry one. The prefix
        // keeps it apart from an item with the same text.
        case Kind::track:
            result.push_back("track " + entry.track->track.title);
            break;
        default:
            result.push_back(entry.text);
        }
    }
    return result;
}

MenuBarMenuInput input() {
    return MenuBarMenuInput{.appName = "Orvell"};
}

TEST(MenuBarMenuModelTest, AQuietMenuWithoutListensHasEveryFixedItemWithItsKeys) {
    const auto entries = menuBarMenuEntries(input());

    // Whole entries are compared, so the fields left out here are checked as well, at their
    // defaults. Recognize Now must have no shortcut, because none was recorded in the input, and
    // no Help submenu may appear, because the default help has no address and no author.
    const std::vector<Entry> expected{
        {.text = "Start listening",
         .shortcut = "Ctrl+L",
         .command = Action{MenuBarFeature::StartListening{}}},
        {.text = "Recognize Now", .command = Action{MenuBarFeature::RecognizeNow{}}},
        {.kind = Kind::separator},
        {.kind = Kind::placeholder, .text = "No recent tracks", .isEnabled = false},
        {.kind = Kind::separator},
        {.text = "Show History", .shortcut = "Ctrl+Y", .command = Action{MenuBarFeature::ShowHistory{}}},
        {.text = "Configure Channels",
         .shortcut = "Ctrl+0",
         .command = Action{MenuBarFeature::ShowChannels{}}},
        {.text = "Settings…", .shortcut = "Ctrl+,", .command = Action{MenuBarFeature::ShowSettings{}}},
        {.text = "Show Welcome", .command = Action{MenuBarFeature::ShowWelcome{}}},
        {.kind = Kind::separator},
        {.text = "Quit Orvell", .shortcut = "Ctrl+Q", .command = QuitApplication{}},
    };
    EXPECT_EQ(entries, expected);
}

TEST(MenuBarMenuModelTest, TheHelpSubmenuHasOnlyThePagesTheBuildHasAnAddressFor) {
    // Returns the children of the first submenu, or an empty list when the menu has none. The
    // children are copied out, since the entries live only as long as this call.
    const auto help = [](const MenuBarHelp& configured) {
        auto menu = input();
        menu.help = configured;
        const auto entries = menuBarMenuEntries(menu);
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [](const Entry& entry) { return entry.kind == Kind::submenu; });
        return found == entries.end() ? std::vector<Entry>{} : found->children;
    };
    EXPECT_TRUE(help({}).empty());

    const auto full = help({.website = "https://site/orvell",
                            .documentation = "https://docs/orvell",
                            .forum = "https://forum/c/orvell/13",
                            .canContactAuthor = true});
    // The separator stands between the pages and the contact item, which puts the forum at index 2
    // and the contact at index 4 for the two checks below.
    EXPECT_EQ(texts(full), (std::vector<std::string>{"Visit website", "Read documentation", "Visit the forum",
                                                     "---", "Contact the author"}));
    EXPECT_EQ(full[2].command, MenuBarCommand{OpenWebPage{"https://forum/c/orvell/13"}});
    EXPECT_EQ(full[4].command, MenuBarCommand{ContactAuthor{}});

    // With only one of the two groups present there is nothing to divide, so neither of these
    // menus may contain a separator.
    const auto contactOnly = help({.canContactAuthor = true});
    EXPECT_EQ(texts(contactOnly), std::vector<std::string>{"Contact the author"});
    EXPECT_EQ(texts(help({.forum = "https://forum/c/orvell/13"})),
              std::vector<std::string>{"Visit the forum"});
}

TEST(MenuBarMenuModelTest, TheListeningSwitchFollowsTheStateItWasBuiltWith) {
    // The expected values describe the switch itself; the extra line shown while recognition is
    // degraded is checked separately in the loop.
    struct Case {
        MusicRecognitionStatus status;
        std::string text;
        bool isEnabled;
        std::optional<MenuBarCommand> command;
    };
    // The two degraded rows show that the switch still follows isListening alone and stays
    // enabled, so the user can stop or start listening during a restart.
    const std::vector<Case> cases{
        {{}, "Start listening", true, Action{MenuBarFeature::StartListening{}}},
        {{.isListening = true}, "Stop listening", true, Action{MenuBarFeature::StopListening{}}},
        {{.isListening = true, .isRecognitionDegraded = true},
         "Stop listening",
         true,
         Action{MenuBarFeature::StopListening{}}},
        {{.isRecognitionDegraded = true}, "Start listening", true, Action{MenuBarFeature::StartListening{}}},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.text);
        auto menu = input();
        menu.recognition = step.status;
        const auto entries = menuBarMenuEntries(menu);
        // A degraded status puts an inactive line without a command at the top, which moves the
        // switch from index 0 to index 1.
        if (step.status.isRecognitionDegraded) {
            EXPECT_EQ(entries.front().text, "Restarting listening…");
            EXPECT_FALSE(entries.front().isEnabled);
            EXPECT_FALSE(entries.front().command);
        }
        const auto& entry = entries[step.status.isRecognitionDegraded ? 1 : 0];
        EXPECT_EQ(entry.text, step.text);
        EXPECT_EQ(entry.isEnabled, step.isEnabled);
        EXPECT_EQ(entry.command, step.command);
        EXPECT_EQ(entry.shortcut, "Ctrl+L");
    }
}

TEST(MenuBarMenuModelTest, WhileAOneShotRecognitionRunsTheItemCancelsItWithTheRecordedKeys) {
    auto menu = input();
    menu.recognition.isOneShotRunning = true;
    menu.recognizeNowShortcut = "Ctrl+Shift+R";

    const auto entry = menuBarMenuEntries(menu)[1];

    EXPECT_EQ(entry.text, "Cancel Recognition");
    // Only the text changes while a recognition runs. The command is the same RecognizeNow as in
    // the quiet menu, so the action has to serve for both starting and cancelling.
    EXPECT_EQ(entry.command, MenuBarCommand{Action{MenuBarFeature::RecognizeNow{}}});
    EXPECT_EQ(entry.shortcut, "Ctrl+Shift+R");
}

TEST(MenuBarMenuModelTest, TheWarningNamesOneFailingInstanceOrCountsThem) {
    // No row exists for "maloja" or for the bare "lbCompatible", so the cases below can use them
    // as failing instances whose name is unknown.
    const std::vector<ChannelInstance> rows{
        {.instanceID = {"lbCompatible:0A7F"},
         .channelType = ChannelType::lbCompatible,
         .displayName = "Home Server"},
        {.instanceID = {"bluesky"}, .channelType = ChannelType::bluesky, .displayName = "Bluesky"},
        {.instanceID = {"lastfm"}, .channelType = ChannelType::lastfm, .displayName = "Last.fm"},
    };
    struct Case {
        std::set<ChannelInstanceID> broken;
        std::string text;
        std::string selected;
    };
    // A single failing instance is named if it has a row; "maloja" has none and falls back to the
    // count, in the singular. The selected instance is the first in sort order, not in the order
    // written: "bluesky" comes before "lastfm", and "lastfm" before both "lbCompatible"
    // identifiers because "a" sorts before "b".
    const std::vector<Case> cases{
        {{{"lbCompatible:0A7F"}}, "⚠ Publishing to Home Server not working", "lbCompatible:0A7F"},
        {{{"maloja"}}, "⚠ 1 channel has publishing issues", "maloja"},
        {{{"lastfm"}, {"bluesky"}}, "⚠ 2 channels have publishing issues", "bluesky"},
        {{{"lbCompatible:0A7F"}, {"lbCompatible"}, {"lastfm"}},
         "⚠ 3 channels have publishing issues",
         "lastfm"},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.text);
        auto menu = input();
        menu.brokenInstances = step.broken;
        menu.channelInstances = rows;
        const auto entries = menuBarMenuEntries(menu);
        EXPECT_EQ(entries[0].text, step.text);
        EXPECT_TRUE(entries[0].isEnabled);
        EXPECT_EQ(
            entries[0].command,
            MenuBarCommand{Action{MenuBarFeature::ShowBrokenChannel{ChannelInstanceID{step.selected}}}});
        // The warning brings its own separator, so the listening switch moves from index 0 to
        // index 2.
        EXPECT_EQ(entries[1].kind, Kind::separator);
        EXPECT_EQ(entries[2].text, "Start listening");
    }
}

TEST(MenuBarMenuModelTest, TheUpdateSectionShowsARunningOrFailedCheckAsAnInactiveItem) {
    using Status = MenuBarUpdateStatus::Kind;
    struct Case {
        Status status;
        std::optional<std::string> text;
        std::optional<std::string> symbol;
    };
    for (const auto& c : {Case{Status::checking, "Checking for Updates", "arrow.triangle.2.circlepath"},
                          Case{Status::failed, "Update Check Failed", "exclamationmark.triangle"},
                          Case{Status::none, std::nullopt, std::nullopt}}) {
        auto menu = input();
        menu.updateStatus = {c.status};
        const auto entries = menuBarMenuEntries(menu);
        // Without a check to report, the section is left out together with its separator, and
        // index 3 falls to the placeholder for recent tracks.
        if (!c.text) {
            EXPECT_EQ(entries[3].text, "No recent tracks");
            continue;
        }
        EXPECT_EQ(entries[3].text, *c.text);
        EXPECT_FALSE(entries[3].isEnabled);
        EXPECT_FALSE(entries[3].command);
        EXPECT_EQ(entries[3].symbol, c.symbol);
        EXPECT_EQ(entries[4].kind, Kind::separator);
    }
}

TEST(MenuBarMenuModelTest, CheckForUpdatesAndWhatsNewAppearOnlyWhenTheyCanDoSomething) {
    struct Case {
        // Points to the one flag that a case turns on, so that both items can share the same
        // steps.
        bool MenuBarUpdateStatus::*flag;
        std::string after;
        std::string text;
        Action action;
    };
    for (const auto& c : {Case{&MenuBarUpdateStatus::canCheck, "Settings…", "Check for Updates \u2026",
                               Action{MenuBarFeature::CheckForUpdates{}}},
                          Case{&MenuBarUpdateStatus::hasReleaseNotes, "Show Welcome", "What's New",
                               Action{MenuBarFeature::ShowReleaseNotes{}}}}) {
        SCOPED_TRACE(c.text);
        auto menu = input();
        // With both flags at their defaults the item must be absent, which shows that the flag set
        // next is what brings it in.
        EXPECT_EQ(std::ranges::count(texts(menuBarMenuEntries(menu)), c.text), 0);

        // Member access binds tighter than the pointer-to-member operator, so this reads as
        // (menu.updateStatus).*(c.flag) and needs no parentheses.
        menu.updateStatus.*c.flag = true;
        const auto entries = menuBarMenuEntries(menu);
        const auto before = std::ranges::find(entries, c.after, &MenuBarMenuEntry::text);
        // Both assertions stop the test before the end iterator is dereferenced, in case the
        // preceding item is missing or is the last row.
        ASSERT_NE(before, entries.end());
        ASSERT_NE(std::next(before), entries.end());
        EXPECT_EQ(std::next(before)->text, c.text);
        EXPECT_TRUE(std::next(before)->isEnabled);
        EXPECT_EQ(std::next(before)->command, MenuBarCommand{c.action});
    }
}

TEST(MenuBarMenuModelTest, AnInstallableReleaseAddsTheInstallItemAndItsSeparator) {
    auto menu = input();
    menu.updateStatus = MenuBarUpdateStatus::installable("2.1");

    const auto entries = menuBarMenuEntries(menu);

    EXPECT_EQ(texts(entries), (std::vector<std::string>{"Start listening", "Recognize Now", "---",
                                                        "Install Version 2.1", "---", "No recent tracks",
                                                        "---", "Show History", "Configure Channels",
                                                        "Settings…", "Show Welcome", "---", "Quit Orvell"}));
    // The install item has no action of its own: choosing it sends CheckForUpdates.
    EXPECT_EQ(entries[3].command, MenuBarCommand{Action{MenuBarFeature::CheckForUpdates{}}});
}

TEST(MenuBarMenuModelTest, OfManyListensTheFirstTenAreListedUnderTheHeadingInTheirOrder) {
    auto menu = input();
    // Counts down so that the order of the input differs from the order of the numbers; a menu
    // that sorted the listens by number would fail.
    for (int number = 25; number >= 1; --number)
        menu.recentTracks.push_back(listen(number));

    const auto entries = menuBarMenuEntries(menu);

    const auto shown = texts(entries);
    // Takes indexes 3 to 13, which are the heading and ten tracks. Of the 25 listens, 25 down to
    // 16 fit, and the separator at index 14, checked last, shows that no eleventh follows.
    const std::vector<std::string> section(shown.begin() + 3, shown.begin() + 14);
    EXPECT_EQ(section,
              (std::vector<std::string>{"Recent Tracks", "track Song 25", "track Song 24", "track Song 23",
                                        "track Song 22", "track Song 21", "track Song 20", "track Song 19",
                                        "track Song 18", "track Song 17", "track Song 16"}));
    EXPECT_EQ(entries[3].kind, Kind::sectionHeader);
    EXPECT_EQ(entries[4].track, listen(25));
    EXPECT_EQ(shown[14], "---");
}

} // namespace
} // namespace orvell
