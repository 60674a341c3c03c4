/*
 * Drives the submenu of one recent listen through a real store and compares the resulting menu
 * text and the calls its items cause. A test hands its channel groups to `show`, which stores them
 * and sends the listen to the store; `build` then makes a menu from the state held at that moment.
 * Button labels reach the state later, so a menu built at once has placeholders, and the tests
 * wait and build again to see the real texts. Performed actions and enrichment requests all go to
 * one recorder, which keeps their order.
 */
#include "ui/menubar/TrackMenuItem.h"

#include "core/features/menubar/EnrichmentServiceClient.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"
#include "ui/menubar/testing/MenuTesting.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QAction>

#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::describeMenu;
using testing::findAction;
using testing::waitUntil;
using Group = ChannelTrackActionProvider::ChannelActions;

class TrackMenuItemTest : public ::testing::Test {
protected:
    // The id doubles as the text recorded when the action is performed, so a test can tell from
    // the recorder which action ran. Availability is always true; only the enabled state varies.
    ChannelTrackAction action(std::string id, std::string label, bool isEnabled = true,
                              std::vector<ChannelTrackSubAction> subActions = {}) {
        return ChannelTrackAction{
            .id = id,
            .label = ChannelTrackAction::fixedLabel(label),
            .isAvailable = [](const TrackWithContext&) { return true; },
            .isEnabled = [isEnabled](const TrackWithContext&) { return isEnabled; },
            .perform = [this, id](const TrackWithContext&, std::stop_token) { recorder.record(id); },
            .subActions = std::move(subActions)};
    }

    ChannelTrackSubAction subAction(std::string id, std::string label) {
        return ChannelTrackSubAction{
            .id = id, .label = label, .perform = [this, id](const TrackWithContext&, std::stop_token) {
                recorder.record(id);
            }};
    }

    // The listen's submenu as the store shows it now.
    QMenu* build() {
        return trackMenu.build(parent,
                               TrackMenuItemModel::make(TrackMenuItemInput::from(store.state(), track)));
    }

    // Lists the listen with `channelGroups`, whose button labels are then computed.
    void show(std::vector<Group> channelGroups) {
        // The groups are stored before the event is sent, because the feature reads them through
        // its closure while it handles the loaded listens.
        groups = std::move(channelGroups);
        store.send(MenuBarFeature::RecentTracksLoaded{{track}});
    }

    // Runs while `store` is being initialised. The closure holds `this` and copies `groups` when
    // called, so groups set later by `show` are still the ones the store gets.
    MenuBarFeature feature() {
        MenuBarFeature feature;
        feature.channelActions = [this](const TrackWithContext&) { return groups; };
        return feature;
    }

    // Members are built in this order and destroyed in reverse. The application comes first
    // because a QMenu needs one, and the recorder, the dependencies and `groups` come before the
    // store whose closures use them.
    plintha::QtTestApplication application;
    testing::CallRecorder recorder;
    const TrackWithContext track{
        .track = {.title = "Roads", .artist = "Portishead", .firstReleaseDate = "1994"}};
    // Stands in for the enrichment service: a request is only recorded, with the channel's raw
    // value, for example "enrich deezer".
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<EnrichmentServiceClientKey>(
            EnrichmentServiceClient{.enrichImmediately = [this](const platform::UUID&, ChannelType type) {
                recorder.record("enrich " + std::string(rawValue(type)));
            }});
    }};
    std::vector<Group> groups;
    platform::Store<MenuBarFeature> store{MenuBarFeature::State{}, feature()};
    ArtworkLoader artwork;
    TrackMenuItem trackMenu{store, artwork};
    QMenu parent;
};

TEST_F(TrackMenuItemTest, ShowsTheServicesLookupsAndActionSectionsAndTheirLabelsArrive) {
    // Both sub-actions end up as items directly in Spotify's submenu, under the menu's own texts
    // "Copy link" and "Copy Markdown link" instead of "Plain" and "Markdown".
    const auto copyLink = action("copyLink", "Copy", true,
                                 {subAction("copyPlainURL", "Plain"), subAction("copyMarkdown", "Markdown")});
    show({
        {.instanceID = {"spotify"},
         .channelID = ChannelType::spotify,
         .channelName = "Spotify",
         .actions = {action("open", "Open", false), copyLink, action("scrobble", "Scrobble")},
         .enrichmentState = ChannelEnrichmentState::completed},
        {.instanceID = {"lastfm"},
         .channelID = ChannelType::lastfm,
         .channelName = "Last.fm",
         .enrichmentState = ChannelEnrichmentState::pending},
        {.instanceID = {"deezer"},
         .channelID = ChannelType::deezer,
         .channelName = "Deezer",
         .enrichmentState = ChannelEnrichmentState::failed},
        {.instanceID = {"bluesky"},
         .channelID = ChannelType::bluesky,
         .channelName = "Bluesky & Co",
         .actions = {action("post", "Post to Bluesky"),
                     action("share", "Share", true, {subAction("shareLink", "Share link")})},
         .enrichmentState = ChannelEnrichmentState::completed},
    });
    QMenu* menu = build();

    EXPECT_EQ(menu->title(), "Roads — Portishead · 1994");
    const auto lines = describeMenu(*menu);
    // The last line is left out and matched only by its start and end, since the text between them
    // is not fixed here. "Bluesky & Co" comes back with a doubled ampersand, as Qt would take a
    // single one for a mnemonic.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
              (std::vector<std::string>{"Like track", "> Forget track", "---", "> Spotify",
                                        "Checking Last.fm… (disabled)", "Find track on Deezer",
                                        "[Bluesky && Co]", "…", "> …", "---"}));
    EXPECT_TRUE(lines.back().starts_with("Recognized: ")) << lines.back();
    EXPECT_TRUE(lines.back().ends_with(" (disabled)"));
    const QMenu* spotify = findAction(*menu, "Spotify")->menu();
    EXPECT_EQ(describeMenu(*spotify), (std::vector<std::string>{"Open track (disabled)", "Copy link",
                                                                "Copy Markdown link", "---", "…"}));

    // Three labels are awaited, one for each "…" above: Scrobble, Post to Bluesky and Share. Items
    // with fixed texts, such as "Open track", need none.
    ASSERT_TRUE(waitUntil([&] { return store.state().actionLabels.size() == 3; }));
    menu = build();
    EXPECT_NE(findAction(*menu, "Post to Bluesky"), nullptr);
    EXPECT_EQ(describeMenu(*findAction(*menu, "Share")->menu()), (std::vector<std::string>{"Share link"}));
    EXPECT_EQ(describeMenu(*findAction(*menu, "Spotify")->menu()).back(), "Scrobble");
}

TEST_F(TrackMenuItemTest, ChoosingItemsRunsTheChannelsActionsAndSendsTheFeaturesActions) {
    show({{.instanceID = {"deezer"},
           .channelID = ChannelType::deezer,
           .channelName = "Deezer",
           .enrichmentState = ChannelEnrichmentState::failed},
          {.instanceID = {"shortcuts"},
           .channelID = ChannelType::shortcuts,
           .channelName = "Shortcuts",
           .actions = {action("runWorkflow", "Run workflow")},
           .enrichmentState = ChannelEnrichmentState::completed}});
    // The item is looked up by its text, so the menu may be built only once the label has replaced
    // the placeholder.
    ASSERT_TRUE(waitUntil([&] { return store.state().actionLabels.size() == 1; }));
    QMenu* menu = build();

    findAction(*menu, "Run workflow")->trigger();
    // The first call must be recorded before the second item is triggered; otherwise the order
    // compared at the end would depend on timing.
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 1; }));
    findAction(*menu, "Find track on Deezer")->trigger();
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 2; }));

    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"runWorkflow", "enrich deezer"}));
}

} // namespace
} // namespace orvell
