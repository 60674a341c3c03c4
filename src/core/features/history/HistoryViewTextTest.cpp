/*
 * These tests pin the texts and groupings the History window derives from its state, calling the
 * free functions directly with hand-built states, rows and channel instances. No store or reducer
 * is involved: each test fills in just the fields that matter, and several keep changing one state
 * or row between expectations, so the order of their lines is part of the test. Wording is
 * compared exactly nearly everywhere, which means a change of text has to be made here as well.
 */
#include "core/features/history/HistoryViewText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

using State = HistoryFeature::State;

// Sets the three fields named here and leaves the others at their defaults. Instances are enabled
// unless a test passes false.
ChannelInstance instance(std::string id, ChannelType type, bool enabled = true) {
    return ChannelInstance{
        .instanceID = ChannelInstanceID{std::move(id)}, .channelType = type, .isEnabled = enabled};
}

TEST(HistoryViewTextTest, TheStatusNamesTracksInThePlaysSortAndCountsAgainstTheMatchingTotal) {
    // `total` is the number of rows matching the filters; the stored counts stay fixed at 1 listen
    // and 5 tracks for each case.
    struct Case {
        HistorySortColumn column;
        std::string search;
        std::int64_t total;
        std::string expected;
    };
    const std::vector<Case> cases{
        {HistorySortColumn::heardAt, "", 0, "0 listens"},
        {HistorySortColumn::heardAt, "", 1, "1 listen"},
        // White space alone is no filter.
        {HistorySortColumn::title, "   ", 7, "7 listens"},
        {HistorySortColumn::heardAt, "gold", 0, "0 of 1 listen"},
        {HistorySortColumn::album, "gold", 2, "2 of 1 listen"},
        {HistorySortColumn::plays, "", 1, "1 track"},
        {HistorySortColumn::plays, "gold", 0, "0 of 5 tracks"},
    };
    // Without a filter the text uses the matching total alone, so 7 gives "7 listens" although 1
    // is stored. With a filter the noun agrees with the stored count: 2 matching of 1 stored reads
    // "2 of 1 listen". The sort column picks which stored count is used, hence 5 for the plays
    // sort.
    for (const auto& item : cases) {
        State state;
        state.sort.column = item.column;
        state.searchText = item.search;
        state.totalCount = item.total;
        state.unfilteredListensCount = 1;
        state.unfilteredTracksCount = 5;
        EXPECT_EQ(historyStatusText(state), item.expected) << item.expected;
    }
}

TEST(HistoryViewTextTest, EmptyMessagesTellNoListensFromHiddenOnes) {
    State state;
    // Only the opening is pinned, so the rest of the hint can be reworded without touching this
    // test.
    EXPECT_TRUE(historyListEmptyText(state).starts_with("No listens yet\n\nAdd your music to the recognition"));
    EXPECT_EQ(historyInspectorEmptyText(state), "Nothing to inspect yet");
    // Three listens are stored while the matching total is still 0, so the messages must blame the
    // filter and not an empty history.
    state.unfilteredListensCount = 3;
    state.sourceFilter = HistorySourceFilter::shazamOnly;
    EXPECT_EQ(historyListEmptyText(state), "No hits found (hehe)");
    EXPECT_EQ(historyInspectorEmptyText(state), "Adjust filters to see results");
    // Rows are now visible but none is selected, which is the third case of the inspector's
    // message.
    state.totalCount = 3;
    EXPECT_EQ(historyInspectorEmptyText(state), "Select a listen");
}

TEST(HistoryViewTextTest, AlbumAndYearJoinWhatIsThere) {
    HistoryListenRow row;
    EXPECT_EQ(historyAlbumAndYearText(row), std::nullopt);
    // The year is set before the album so that each part is seen alone: year, both, then album
    // once the year is reset. No separator may appear beside a single part.
    row.year = 2019;
    EXPECT_EQ(historyAlbumAndYearText(row), "2019");
    row.album = "Blue";
    EXPECT_EQ(historyAlbumAndYearText(row), "Blue · 2019");
    row.year.reset();
    EXPECT_EQ(historyAlbumAndYearText(row), "Blue");
    EXPECT_EQ(historyPlayCountText(1), "1 play");
    // The number is written without a thousands separator.
    EXPECT_EQ(historyPlayCountText(1000), "1000 plays");
}

TEST(HistoryViewTextTest, AnyIsOnOnlyWhenEveryListedScrobblerIsTicked) {
    const std::vector<ChannelInstance> all{
        instance("lastfm", ChannelType::lastfm), instance("bluesky", ChannelType::bluesky),
        instance("maloja", ChannelType::maloja), instance("off", ChannelType::listenbrainz, false)};
    // Of the four, bluesky drops out because it is not a scrobbler and "off" because it is
    // disabled, leaving lastfm and maloja in their given order.
    const auto listed = historyScrobbleInstances(all);
    // An assertion and not an expectation, because the next line indexes the second element.
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[1].instanceID.rawValue, "maloja");
    const ChannelInstanceID lastfm{"lastfm"}, maloja{"maloja"}, gone{"gone"};
    // With nothing listed the answer is off, although "every listed instance is ticked" would hold
    // trivially for an empty list.
    EXPECT_EQ(historyAnyState({}, {gone}), TriState::off);
    EXPECT_EQ(historyAnyState(listed, {gone}), TriState::off);
    // One of the two listed instances is ticked. The unlisted "gone" must not make up the second,
    // or comparing sizes alone would give on.
    EXPECT_EQ(historyAnyState(listed, {lastfm, gone}), TriState::mixed);
    EXPECT_EQ(historyAnyState(listed, {lastfm, maloja, gone}), TriState::on);
}

TEST(HistoryViewTextTest, ChannelGroupsRunScrobblingLinkPostingWhateverTheOrder) {
    const std::vector<ChannelInstance> all{
        instance("bluesky", ChannelType::bluesky),   instance("music", ChannelType::appleMusic),
        instance("lastfm", ChannelType::lastfm),     instance("files", ChannelType::files),
        instance("deezer", ChannelType::deezer),     instance("lastfm2", ChannelType::lastfm),
        instance("off", ChannelType::maloja, false), instance("shortcuts", ChannelType::shortcuts),
    };
    // The predicate accepts only "music", so that is the one link row expected; "deezer" is left
    // out.
    const auto groups = historyInspectorChannelGroups(
        all, [](const ChannelInstance& instance) { return instance.instanceID.rawValue == "music"; });
    // Reduced to ids, a mismatch prints as readable names and the comparison covers both the group
    // order and the order within each group.
    std::vector<std::vector<std::string>> ids;
    for (const auto& group : groups) {
        auto& names = ids.emplace_back();
        for (const auto& item : group)
            names.push_back(item.instanceID.rawValue);
    }
    EXPECT_EQ(ids, (std::vector<std::vector<std::string>>{{"lastfm", "lastfm2"}, {"music"}, {"bluesky"}}));
    // Even a predicate that accepts everything does not bring in a files instance. The result has
    // no groups at all, as opposed to one empty group.
    EXPECT_TRUE(
        historyInspectorChannelGroups({instance("files", ChannelType::files)}, [](const ChannelInstance&) {
            return true;
        }).empty());
}

TEST(HistoryViewTextTest, AChannelRowShowsTheUsersPublishErrorElseTheStoppedEntrysMessage) {
    const platform::UUID listenID(platform::UUID::Bytes{1});
    const auto lastfm = instance("lastfm", ChannelType::lastfm);
    const auto bluesky = instance("bluesky", ChannelType::bluesky);
    const auto maloja = instance("maloja", ChannelType::maloja);
    // Builds an outbox entry of the one listen for the given channel. The status is a parameter,
    // so despite its name it also makes the pending entry below.
    const auto stopped = [&](const std::string& id, OutboxStatus status, std::string message) {
        return ChannelOutbox{.listenID = listenID,
                             .channelID = ChannelInstanceID{id},
                             .status = status,
                             .attempts = 1,
                             .errorMessage = std::move(message)};
    };
    State state;
    state.selectedTrackContext = TrackWithContext{
        .listen = ListenEvent{.id = listenID},
        .outboxEntries = {stopped("lastfm", OutboxStatus::failed, "Last.fm session has expired"),
                          stopped("bluesky", OutboxStatus::failed, "Post too long"),
                          stopped("maloja", OutboxStatus::pending, "Maloja service is temporarily offline")}};
    HistoryListenRow row{.id = listenID};

    EXPECT_EQ(historyChannelErrorText(state, row, lastfm), "Last.fm session has expired");
    EXPECT_EQ(historyChannelErrorText(state, row, bluesky), "Post too long");
    // The pending entry carries a message too, so the status decides whether it is shown, not the
    // presence of text.
    EXPECT_EQ(historyChannelErrorText(state, row, maloja), std::nullopt) << "still being retried";

    // The key pairs the listen with the instance. Both failures now exist for lastfm, and the
    // publish error wins over the outbox message.
    state.publishErrors[PerRowKey{listenID, lastfm.instanceID}] = "Network error";
    EXPECT_EQ(historyChannelErrorText(state, row, lastfm), "Network error");

    // Published by hand meanwhile: the stopped entry no longer stands for the listen.
    state.publishErrors.clear();
    row.scrobbledTo.insert(lastfm.instanceID);
    EXPECT_EQ(historyChannelErrorText(state, row, lastfm), std::nullopt);

    // A context still loading belongs to another listen.
    HistoryListenRow other{.id = platform::UUID(platform::UUID::Bytes{2})};
    // The context holds listen 1 and this row is listen 2, so the failed bluesky entry, shown for
    // the first row above, must not appear here.
    EXPECT_EQ(historyChannelErrorText(state, other, bluesky), std::nullopt);
}

TEST(HistoryViewTextTest, TimeWindowTitles) {
    EXPECT_EQ(historyTimeWindowTitle(HistoryTimeWindow::allTime), "All time");
    EXPECT_EQ(historyTimeWindowTitle(HistoryTimeWindow::lastMonth), "Last month");
}

} // namespace
} // namespace orvell
