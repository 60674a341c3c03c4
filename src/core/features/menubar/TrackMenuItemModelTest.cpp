/*
 * Builds listens, groups and actions from small helpers and compares the texts, flags and action
 * values of the resulting submenu. Most tests go through `model`, which fills the input by hand;
 * one starts from a feature state to cover TrackMenuItemInput::from as well, and one calls
 * publishedChannels directly to check names and order. The expected strings are the English
 * default texts, so the tests rely on a locale that yields them.
 */
#include "core/features/menubar/TrackMenuItemModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Group = ChannelTrackActionProvider::ChannelActions;
using State = ChannelEnrichmentState;
using namespace std::chrono_literals;

// A fixed instant; publication times are written as offsets from it.
const platform::Date recognized = platform::Date(1'700'000'000s);

// The listen's id is the same on each call, so a test can compare a result with a newly built
// listen().
TrackWithContext listen() {
    return TrackWithContext{
        .track = {.title = "Roads", .artist = "Portishead"},
        .listen = {.id = platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").value(),
                   .recognizedAt = recognized}};
}

// The id is copied, not moved, because the label needs it too. The model never runs the label
// closure, so this text must not turn up in a button.
ChannelTrackAction action(std::string id, bool isEnabled = true,
                          std::vector<ChannelTrackSubAction> subActions = {}) {
    return ChannelTrackAction{.id = id,
                              .label = ChannelTrackAction::fixedLabel(id),
                              .isAvailable = [](const TrackWithContext&) { return true; },
                              .isEnabled = [isEnabled](const TrackWithContext&) { return isEnabled; },
                              .perform = [](const TrackWithContext&, std::stop_token) {},
                              .subActions = std::move(subActions)};
}

// The suffix tells a text taken from the label apart from one taken from the id.
ChannelTrackSubAction subAction(std::string id) {
    return ChannelTrackSubAction{.id = id, .label = id + " label"};
}

// The instance id is the raw value of the type, for example "bluesky", which is what the expected
// action ids below rely on. Two groups of one type therefore share an instance id.
Group group(ChannelType type, std::string name, State state, std::vector<ChannelTrackAction> actions = {}) {
    return Group{.instanceID = {std::string(rawValue(type))},
                 .channelID = type,
                 .channelName = std::move(name),
                 .actions = std::move(actions),
                 .enrichmentState = state};
}

// UTC keeps the shown times independent of the machine's zone. No action labels are passed, so any
// button built this way shows "…".
TrackMenuItemModel model(TrackWithContext track, std::vector<Group> groups = {},
                         std::vector<ChannelInstance> instances = {}, std::string lbName = "") {
    return TrackMenuItemModel::make({.track = std::move(track),
                                     .channelGroups = std::move(groups),
                                     .channelInstances = std::move(instances),
                                     .lbCompatibleDisplayName = std::move(lbName),
                                     .timeZone = "UTC"});
}

ChannelPublication publication(std::string channelID, platform::Date publishedAt) {
    return ChannelPublication{.channelID = {std::move(channelID)}, .publishedAt = publishedAt};
}

TEST(TrackMenuItemModelTest, ALikedTrackOffersUnlikeAndSaysItIsLiked) {
    auto liked = listen();
    // The other fields keep their defaults; the presence of this sentiment is enough to make the
    // track liked.
    liked.sentiment = TrackSentiment{.trackID = liked.track.id};

    const auto likedModel = model(liked);
    const auto plainModel = model(listen());

    EXPECT_EQ(likedModel.likeText, "Unlike track");
    EXPECT_EQ(likedModel.likeSymbol, "heart.fill");
    // Wrapped in Action because likeAction can hold either kind; the comparison covers the kind as
    // well as the listen it carries.
    EXPECT_EQ(likedModel.likeAction, MenuBarFeature::Action{MenuBarFeature::UnlikeTrack{liked}});
    EXPECT_EQ(likedModel.likedStatus, "♥ Liked!");
    EXPECT_EQ(plainModel.likeText, "Like track");
    EXPECT_EQ(plainModel.likeSymbol, "heart");
    EXPECT_EQ(plainModel.likeAction, MenuBarFeature::Action{MenuBarFeature::LikeTrack{listen()}});
    EXPECT_EQ(plainModel.likedStatus, std::nullopt);
    EXPECT_EQ(plainModel.forgetText, "Forget track");
    EXPECT_EQ(plainModel.forgetConfirmText, "Yes, forget it");
    EXPECT_EQ(plainModel.forgetAction, MenuBarFeature::ForgetTrack{listen()});
}

TEST(TrackMenuItemModelTest, TheTitleRowMarksAWaitingPublicationAndAddsTheReleaseYear) {
    struct Case {
        std::vector<OutboxStatus> outbox;
        std::optional<std::string> releaseDate;
        std::string title;
        std::string subtitle;
    };
    // Completed and failed entries leave the title unmarked, while one pending or in-flight entry
    // is enough to mark it, even next to a completed one. The last row also shows that a date
    // without a year adds nothing to the artist.
    const std::vector<Case> cases{
        {{}, std::nullopt, "Roads", "Portishead"},
        {{OutboxStatus::completed, OutboxStatus::failed}, "1994-08-22", "Roads", "Portishead · 1994"},
        {{OutboxStatus::completed, OutboxStatus::pending}, "1994", "Roads ◷", "Portishead · 1994"},
        {{OutboxStatus::inFlight}, "unknown", "Roads ◷", "Portishead"},
    };
    for (const auto& step : cases) {
        // Names the failing row of the table in the test's output.
        SCOPED_TRACE(step.title + " / " + step.subtitle);
        auto track = listen();
        track.track.firstReleaseDate = step.releaseDate;
        for (const auto status : step.outbox)
            track.outboxEntries.push_back(ChannelOutbox{.status = status});
        const auto item = model(track);
        EXPECT_EQ(item.title, step.title);
        EXPECT_EQ(item.subtitle, step.subtitle);
    }
}

TEST(TrackMenuItemModelTest, ServiceGroupsGetASubmenuOnlyOnceTheirLookupIsDone) {
    // The seven groups cover the outcomes in turn. Pending, in-progress and not-started lookups
    // give checking rows; the failed one gives a retry item although it has an action;
    // ListenBrainz has completed without actions and gives nothing. Files has both a completed
    // lookup and an action but still gives nothing, because its type belongs to neither placement.
    const auto item =
        model(listen(), {
                            group(ChannelType::lastfm, "Last.fm", State::pending),
                            group(ChannelType::deezer, "Deezer", State::failed, {action("open")}),
                            group(ChannelType::spotify, "Spotify", State::inProgress),
                            group(ChannelType::listenbrainz, "ListenBrainz", State::completed),
                            group(ChannelType::maloja, "Maloja", State::completed, {action("scrobble")}),
                            group(ChannelType::lastfm, "Last.fm 2", State::notStarted),
                            group(ChannelType::files, "Files", State::completed, {action("open")}),
                        });

    // ASSERT instead of EXPECT, since the next lines index the list and must not run when it is
    // empty.
    ASSERT_EQ(item.serviceSubmenus.size(), 1u);
    EXPECT_EQ(item.serviceSubmenus[0].channelName, "Maloja");
    EXPECT_FALSE(item.serviceSubmenus[0].open.has_value());
    ASSERT_TRUE(item.serviceSubmenus[0].scrobble.has_value());
    EXPECT_EQ(item.serviceSubmenus[0].scrobble->id, "scrobble");
    // The rows follow the order of the groups, not the kind of running state.
    EXPECT_EQ(item.checkingRows,
              (std::vector<std::string>{"Checking Last.fm…", "Checking Spotify…", "Checking Last.fm 2…"}));
    ASSERT_EQ(item.findTrackItems.size(), 1u);
    EXPECT_EQ(item.findTrackItems[0].text, "Find track on Deezer");
    EXPECT_EQ(item.findTrackItems[0].action,
              (MenuBarFeature::FindTrack{listen().track.id, ChannelType::deezer}));
    EXPECT_TRUE(item.actionSections.empty());
}

TEST(TrackMenuItemModelTest, AServiceSubmenuOpensAndCopiesWithTheTextsOfItsOwn) {
    // The parent is disabled and has three sub-actions, one with an id that the model does not
    // treat specially.
    const auto copyLink = action(
        "copyLink", false, {subAction("copyPlainURL"), subAction("copyMarkdown"), subAction("copyRich")});
    // "share" stands first to show that a submenu skips actions it has no place for. The two
    // "open" actions differ only in their flag, so the result tells which one was taken.
    const auto item =
        model(listen(), {group(ChannelType::spotify, "Spotify", State::completed,
                               {action("share"), action("open", false), action("open", true), copyLink})});

    ASSERT_EQ(item.serviceSubmenus.size(), 1u);
    const auto& submenu = item.serviceSubmenus[0];
    ASSERT_TRUE(submenu.open.has_value());
    EXPECT_EQ(submenu.open->text, "Open track");
    EXPECT_FALSE(submenu.open->isEnabled) << "the first open action decides";
    ASSERT_EQ(submenu.copyItems.size(), 3u);
    EXPECT_EQ(submenu.copyItems[0].text, "Copy link");
    EXPECT_EQ(submenu.copyItems[1].text, "Copy Markdown link");
    EXPECT_EQ(submenu.copyItems[2].text, "Copy Markdown link");
    // The text for "copyRich" is the general one, but the action must still carry the sub-action's
    // own id.
    EXPECT_EQ(submenu.copyItems[2].action, (MenuBarFeature::PerformTrackSubAction{
                                               {listen().listen.id, {"spotify"}, "copyLink"}, "copyRich"}));
    // The copy items take their flag from copyLink, as sub-actions built here have none.
    EXPECT_FALSE(submenu.copyItems[0].isEnabled);
    EXPECT_FALSE(submenu.scrobble.has_value());
}

TEST(TrackMenuItemModelTest, PostingAndWorkflowInstancesWithActionsGetASection) {
    // Shortcuts has no actions and gets no section, not even an empty one; the other two keep
    // their order and their own action lists.
    const auto item = model(
        listen(),
        {
            group(ChannelType::bluesky, "Bluesky", State::completed, {action("post")}),
            group(ChannelType::shortcuts, "Shortcuts", State::completed),
            group(ChannelType::activitypub, "Mastodon", State::completed, {action("post"), action("boost")}),
        });

    ASSERT_EQ(item.actionSections.size(), 2u);
    EXPECT_EQ(item.actionSections[0].channelName, "Bluesky");
    EXPECT_EQ(item.actionSections[1].channelName, "Mastodon");
    ASSERT_EQ(item.actionSections[1].actions.size(), 2u);
    EXPECT_EQ(item.actionSections[1].actions[1].id, "boost");
}

TEST(TrackMenuItemModelTest, ButtonsShowTheLabelsComputedSoFarAndSendTheirActions) {
    const auto track = listen();
    // Builds the expected ids for this listen; the instance string must match the one that `group`
    // derives from the type.
    const auto id = [&](std::string instance, std::string action) {
        return TrackActionID{track.listen.id, {std::move(instance)}, std::move(action)};
    };
    auto share = action("share", true, {subAction("shareLink")});
    share.systemImage = "square.and.arrow.up";
    // The last label belongs to "share" on the same instance but under a different listen id.
    // TrackMenuItemInput::from has to drop it, so the "share" button below still shows "…" and not
    // "Another listen's".
    MenuBarFeature::State state{
        .recentTracks = {track},
        .channelActions = {{track.listen.id,
                            {{group(ChannelType::bluesky, "Bluesky", State::completed,
                                    {action("post"), share}),
                              group(ChannelType::maloja, "Maloja", State::completed,
                                    {action("open"), action("scrobble")})}}}},
        .actionLabels = {{id("bluesky", "post"), "Post to Bluesky"},
                         {id("maloja", "scrobble"), "Scrobble to Maloja"},
                         {TrackActionID{platform::UUID(), {"bluesky"}, "share"}, "Another listen's"}},
    };

    const auto item = TrackMenuItemModel::make(TrackMenuItemInput::from(state, track));

    ASSERT_EQ(item.actionSections.size(), 1u);
    EXPECT_EQ(
        item.actionSections[0].actions,
        (std::vector<TrackActionButton>{
            {.id = "post", .text = "Post to Bluesky", .action = {id("bluesky", "post")}},
            {.id = "share",
             .text = "…",
             .systemImage = "square.and.arrow.up",
             .action = {id("bluesky", "share")},
             .subActions = {{.text = "shareLink label", .action = {id("bluesky", "share"), "shareLink"}}}},
        }));
    ASSERT_EQ(item.serviceSubmenus.size(), 1u);
    // "open" has no computed label in the state and needs none, as its text is fixed; only the id
    // it sends is checked.
    EXPECT_EQ(item.serviceSubmenus[0].open->action, MenuBarFeature::OpenTrack{id("maloja", "open")});
    EXPECT_EQ(item.serviceSubmenus[0].scrobble->text, "Scrobble to Maloja");
    EXPECT_EQ(item.serviceSubmenus[0].scrobble->action,
              MenuBarFeature::PerformTrackAction{id("maloja", "scrobble")});
}

TEST(TrackMenuItemModelTest, PublicationsAreListedByNameWithDeletedInstancesNamedAfterTheirType) {
    auto track = listen();
    // The order follows neither name nor time, so a correct result has to come from sorting. Two
    // of the eight entries must vanish: "nowhere" has no known type, and Spotify's type does not
    // list publications.
    track.publications = {
        publication("lastfm", recognized + 1min),
        publication("bluesky", recognized + 9min),
        publication("spotify", recognized + 2min),
        publication("lbCompatible:0A7F", recognized + 3min),
        publication("customRocksky:0001", recognized + 4min),
        publication("customRocksky:0002", recognized + 5min),
        publication("nowhere", recognized + 6min),
        publication("maloja", recognized + 7min),
    };
    // Neither "lbCompatible:0A7F" nor "maloja" has a row here, so the first is named by the
    // setting and the second by its type. "Server 10" is published before "Server 9" and also
    // sorts first as plain text, so only comparing digits by value puts 9 ahead.
    const std::vector<ChannelInstance> instances{
        {.instanceID = {"lastfm"}, .channelType = ChannelType::lastfm, .displayName = "Last.fm"},
        {.instanceID = {"bluesky"}, .channelType = ChannelType::bluesky, .displayName = "Bluesky"},
        {.instanceID = {"customRocksky:0001"},
         .channelType = ChannelType::customRocksky,
         .displayName = "Server 10"},
        {.instanceID = {"customRocksky:0002"},
         .channelType = ChannelType::customRocksky,
         .displayName = "Server 9"},
    };

    const auto rows = publishedChannels(track, instances, "Home LB");
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row.channelName);

    EXPECT_EQ(names,
              (std::vector<std::string>{"Bluesky", "Home LB", "Last.fm", localizedLabel(ChannelType::maloja),
                                        "Server 9", "Server 10"}));
    // The time must move with its row: Bluesky was second in the input and is now first.
    EXPECT_EQ(rows[0].publishedAt, recognized + 9min);
    // White space alone counts as no setting, so the name falls back to the type's label.
    const auto blankSetting = publishedChannels(track, instances, " \n");
    // Looked up by instance because the changed name may also change the row's position.
    const auto lbRow =
        std::ranges::find(blankSetting, ChannelInstanceID{"lbCompatible:0A7F"}, &PublicationRow::instanceID);
    // Stops the test before the end iterator would be dereferenced.
    ASSERT_NE(lbRow, blankSetting.end());
    EXPECT_EQ(lbRow->channelName, localizedLabel(ChannelType::lbCompatible));
}

TEST(TrackMenuItemModelTest, TheInformationRowsShowWhenAndWhereTheListenWent) {
    auto track = listen();
    // Without instance rows Last.fm is named by its type. Deezer's type does not list
    // publications, so one row is expected from two entries.
    track.publications = {publication("lastfm", recognized + 1min), publication("deezer", recognized)};

    const auto item = model(track);
    const auto unpublished = model(listen());

    // The expected text uses menuDateText itself because the date's form depends on the locale;
    // what is tested is the wording around it and which time is passed.
    EXPECT_EQ(item.recognizedAt, "Recognized: " + menuDateText(recognized, "UTC"));
    EXPECT_EQ(item.scrobbledToHeading, "Scrobbled to…");
    EXPECT_EQ(item.scrobbledToRows,
              (std::vector<std::string>{"• " + localizedLabel(ChannelType::lastfm) + ": " +
                                        menuDateText(recognized + 1min, "UTC")}));
    EXPECT_TRUE(unpublished.scrobbledToRows.empty());
}

} // namespace
} // namespace orvell
