/*
 * Checks the History reads (pages, row lookup, single row and totals) against small histories
 * built through the test database. Most tests add tracks and listens, build a query by changing a
 * newest-first or sorted one, and compare the ids or titles of the resulting rows. Two longer
 * tests compare different ways to the same answer: pages against a list built in one go, and
 * lookups against the positions in a page. Tests with a time window also fix the clock and the
 * time zone, both of which must stay in place while the query runs.
 */
#include "core/database/TrackDatabaseHistory.h"

#include "core/database/HistoryList.h"
#include "core/database/HistoryListCache.h"
#include "core/database/testing/HistoryTestDatabase.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/StoredDate.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using platform::UUID;
using testing::storedDate;
using testing::TrackFields;

HistoryQuery sortedBy(HistorySortColumn column, SortOrder direction = SortOrder::reverse) {
    return {.sort = {.column = column, .direction = direction}};
}

HistoryQuery newestFirst() {
    return sortedBy(HistorySortColumn::heardAt);
}

// The current calendar's time zone is Berlin while it lives.
class BerlinTimeZone {
public:
    // The old zone is saved by the initializer before the body replaces it. ICU's createDefault
    // returns a copy that the caller owns, and adoptDefault takes ownership of the zone passed to
    // it.
    BerlinTimeZone() : previous_(icu::TimeZone::createDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    }
    // Releases the pointer because adoptDefault becomes the owner; keeping it here as well would
    // delete the zone twice.
    ~BerlinTimeZone() { icu::TimeZone::adoptDefault(previous_.release()); }

private:
    std::unique_ptr<icu::TimeZone> previous_;
};

// Gives each test its own history and short ways to read a query's list as rows, titles or ids, in
// list order.
class TrackDatabaseHistoryTest : public ::testing::Test {
protected:
    testing::HistoryTestDatabase history;

    // One page of up to 1000 rows stands for the whole list, which holds only for histories
    // smaller than that. Tests with longer lists call historyPage themselves.
    std::vector<HistoryListenRow> list(const HistoryQuery& query) {
        return historyPage(history.database(), query, 0, 1000);
    }

    std::vector<std::string> titles(const HistoryQuery& query) {
        std::vector<std::string> result;
        for (const auto& row : list(query))
            result.push_back(row.title);
        return result;
    }

    std::vector<UUID> ids(const HistoryQuery& query) {
        std::vector<UUID> result;
        for (const auto& row : list(query))
            result.push_back(row.id);
        return result;
    }
};

// Search ignores case and accents and looks in title, artist and album, while characters with a
// meaning in SQL patterns stand for themselves.
TEST_F(TrackDatabaseHistoryTest, SearchMatchesFoldedTitlesArtistsAndAlbumsLiterally) {
    const std::vector<TrackFields> tracks{
        {"Halo", "Beyoncé", "I Am... Sasha Fierce"},
        {"Single Ladies", "BEYONCE"},
        {"100% Pure", "Band", "Café Nights"},
        {"axb", "Other"},
        {"a_b", "Other"},
        {"Dessert", "Crème Brûlée"},
        {"Back\\slash", "Other"},
    };
    int minute = 0;
    // Each listen is one minute later than the one before, so results come in reverse order of
    // `tracks`: "Single Ladies" before "Halo". The single digit put after "10:0" limits the list
    // to ten tracks.
    for (const auto& track : tracks)
        history.addListen(history.addTrack(track), "2024-01-01 10:0" + std::to_string(minute++) + ":00.000");

    // "a_b" must not find "axb", and "%" must find only the title that contains it, which would
    // fail if either acted as a wildcard. "CAF" matches through the album "Café Nights", and "
    // halo\n" shows that surrounding white space is dropped.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"Beyoncé", {"Single Ladies", "Halo"}},
        {"beyonce", {"Single Ladies", "Halo"}},
        {"BEYONCÉ", {"Single Ladies", "Halo"}},
        {"creme brulee", {"Dessert"}},
        {"CAF", {"100% Pure"}},
        {"sasha", {"Halo"}},
        {"100%", {"100% Pure"}},
        {"%", {"100% Pure"}},
        {"a_b", {"a_b"}},
        {"k\\s", {"Back\\slash"}},
        {"  halo\n", {"Halo"}},
        {"nothing like it", {}},
    };
    for (const auto& [search, expected] : cases) {
        SCOPED_TRACE(search);
        auto query = newestFirst();
        query.searchText = search;
        EXPECT_EQ(titles(query), expected);
    }

    // A search of nothing but white space counts as no search, so every track shows.
    auto blank = newestFirst();
    blank.searchText = " \n\t ";
    EXPECT_EQ(titles(blank), titles(newestFirst()));
    EXPECT_EQ(titles(blank).size(), tracks.size());
}

TEST_F(TrackDatabaseHistoryTest, SourceFilterShowsTheChosenOrigins) {
    // Far apart, so that the import is not folded into the local listen.
    const auto local = history.addTrack({"Local", "Band"});
    const auto imported = history.addTrack({"Imported", "Band"});
    history.addListen(local, "2024-01-01 10:00:00.000");
    history.addListen(imported, "2024-01-02 10:00:00.000", ListenSource::shazamLibraryImport);

    // The same query is changed step by step: without a filter both origins show, newest first,
    // and each filter then leaves one of them.
    auto query = newestFirst();
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Imported", "Local"}));
    query.sourceFilter = HistorySourceFilter::localOnly;
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Local"}));
    query.sourceFilter = HistorySourceFilter::shazamOnly;
    EXPECT_EQ(titles(query), (std::vector<std::string>{"Imported"}));
}

// All four listens are of one track, so the filter must judge each listen by its own publications.
// Being published to either named instance is enough to hide it, while a publication to an
// instance not named does not count.
TEST_F(TrackDatabaseHistoryTest, NotScrobbledToHidesListensPublishedToAnyNamedInstance) {
    const auto track = history.addTrack({"Song", "Band"});
    const auto toLastFM = history.addListen(track, "2024-01-01 10:00:00.000");
    const auto toBluesky = history.addListen(track, "2024-01-01 11:00:00.000");
    const auto toMastodon = history.addListen(track, "2024-01-01 12:00:00.000");
    const auto unpublished = history.addListen(track, "2024-01-01 13:00:00.000");
    history.publish(toLastFM, "lastfm");
    history.publish(toBluesky, "bluesky");
    history.publish(toMastodon, "activitypub");

    auto query = newestFirst();
    query.notScrobbledTo = {{"lastfm"}, {"bluesky"}};
    EXPECT_EQ(ids(query), (std::vector{unpublished, toMastodon}));
}

TEST_F(TrackDatabaseHistoryTest, TimeWindowTodayRunsFromThisMidnightToTheNext) {
    // Stored times are in UTC and Berlin is one hour ahead on this date, so 13 March begins there
    // at 23:00 UTC on 12 March. The four listens lie on both sides of the two midnights: the start
    // belongs to the day, the end does not.
    const BerlinTimeZone berlin;
    const auto track = history.addTrack({"Song", "Band"});
    history.addListen(track, "2024-03-12 22:59:59.999");
    const auto atMidnight = history.addListen(track, "2024-03-12 23:00:00.000");
    const auto lateToday = history.addListen(track, "2024-03-13 22:59:59.999");
    history.addListen(track, "2024-03-13 23:00:00.000");

    // Fixes "now" at 15:00 in Berlin for the rest of the test. The listen just before the next
    // midnight is later than that and still shows, so the window reaches to the end of the day and
    // not just to the present.
    const platform::DependencyScope scope([](platform::DependencyValues& values) {
        values.set<platform::DateGeneratorKey>(
            platform::DateGenerator::constant(storedDate("2024-03-13 14:00:00.000")));
    });
    auto query = newestFirst();
    query.timeWindow = HistoryTimeWindow::today;
    EXPECT_EQ(ids(query), (std::vector{lateToday, atMidnight}));
    // All four listens fall in March in Berlin, so the month shows them all, and the month before
    // shows none.
    query.timeWindow = HistoryTimeWindow::thisMonth;
    EXPECT_EQ(ids(query).size(), 4u);
    query.timeWindow = HistoryTimeWindow::lastMonth;
    EXPECT_TRUE(ids(query).empty());
}

// `first` and `second` share their time and keep the same order in both directions, so the reverse
// list is not the forward one read backwards. The expected order relies on the fixture's listen
// ids ascending in order of creation.
TEST_F(TrackDatabaseHistoryTest, HeardAtSortBreaksTiesByListenIdentifierInBothDirections) {
    const auto track = history.addTrack({"Song", "Band"});
    const auto early = history.addListen(track, "2024-01-01 09:00:00.000");
    const auto first = history.addListen(track, "2024-01-01 10:00:00.000");
    const auto second = history.addListen(track, "2024-01-01 10:00:00.000");

    EXPECT_EQ(ids(sortedBy(HistorySortColumn::heardAt, SortOrder::reverse)),
              (std::vector{first, second, early}));
    EXPECT_EQ(ids(sortedBy(HistorySortColumn::heardAt, SortOrder::forward)),
              (std::vector{early, first, second}));
}

// "apple" and "Apple" are equal for this sort, so time decides between them, newest first. The
// direction turns only the order of the titles: in reverse, banana leads, yet `newer` still comes
// before `older`.
TEST_F(TrackDatabaseHistoryTest, TitleSortIgnoresCaseAndListsEqualTitlesNewestFirst) {
    const auto lower = history.addTrack({"apple", "Band"});
    const auto upper = history.addTrack({"Apple", "Band"});
    const auto banana = history.addTrack({"banana", "Band"});
    const auto older = history.addListen(lower, "2024-01-01 10:00:00.000");
    const auto newer = history.addListen(upper, "2024-01-02 10:00:00.000");
    const auto last = history.addListen(banana, "2024-01-03 10:00:00.000");

    EXPECT_EQ(ids(sortedBy(HistorySortColumn::title, SortOrder::forward)), (std::vector{newer, older, last}));
    EXPECT_EQ(ids(sortedBy(HistorySortColumn::title, SortOrder::reverse)), (std::vector{last, newer, older}));
}

TEST_F(TrackDatabaseHistoryTest, ArtistAndAlbumSortsUseTheirColumnsWithMissingAlbumsAsEmptyText) {
    const auto withoutAlbum = history.addListen(history.addTrack({"One", "Zed"}), "2024-01-01 10:00:00.000");
    const auto zAlbum =
        history.addListen(history.addTrack({"Two", "Abba", "Zoo"}), "2024-01-02 10:00:00.000");
    const auto aAlbum =
        history.addListen(history.addTrack({"Three", "Moby", "Ant"}), "2024-01-03 10:00:00.000");

    // The track without an album sorts as empty text, before "Ant" and "Zoo" going forward and
    // after them in reverse. It is neither left out nor kept at one end.
    EXPECT_EQ(ids(sortedBy(HistorySortColumn::album, SortOrder::forward)),
              (std::vector{withoutAlbum, aAlbum, zAlbum}));
    EXPECT_EQ(ids(sortedBy(HistorySortColumn::album, SortOrder::reverse)),
              (std::vector{zAlbum, aAlbum, withoutAlbum}));
    EXPECT_EQ(ids(sortedBy(HistorySortColumn::artist, SortOrder::forward)),
              (std::vector{zAlbum, aAlbum, withoutAlbum}));
}

// Most listens are of tracks without an album, one group of the album sort: its first pages walk
// the time index, its later ones read the group's tracks. Some listens share their time with
// another of their group, of the same track or another, which the list orders by id. Every listen
// is looked up where the pages show it, a folded import at the local row it folds into.
TEST_F(TrackDatabaseHistoryTest, TextSortsServeEachPageAsTheListSQLiteOrders) {
    // Seven tracks with ties in each text column once case is ignored: two titles "alpha", six
    // artists "band" and two albums "album", besides the five tracks without an album.
    std::vector<UUID> tracks;
    for (const auto* title : {"alpha", "Beta", "gamma", "ALPHA", "delta"})
        tracks.push_back(history.addTrack({title, "Band", std::nullopt, 120.0}));
    tracks.push_back(history.addTrack({"Omega", "band", "Album"}));
    tracks.push_back(history.addTrack({"Zeta", "Other", "album"}));
    const auto start = storedDate("2024-01-01 00:00:00.000");
    // Makes 80 listens: 60 in this rhythm, 6 at the same time on another track, 4 at the same time
    // on the same track, and 10 imports. As 3 and 7 share no factor, the steps of 3 visit all
    // seven tracks in turn, so the regular listens of one track are 49 minutes apart.
    for (int index = 0; index < 60; ++index) {
        const auto time = start + std::chrono::minutes(7 * index);
        const auto& track = tracks[static_cast<std::size_t>(index * 3) % tracks.size()];
        history.addListen(track, platform::StoredDate::format(time));
        if (index % 10 == 0) {
            // The offset of 3 picks the track of the next index, which is never the current one,
            // so two different tracks share this moment.
            history.addListen(tracks[static_cast<std::size_t>(index * 3 + 3) % tracks.size()],
                              platform::StoredDate::format(time));
        }
        if (index % 15 == 0) history.addListen(track, platform::StoredDate::format(time));
        if (index % 6 == 0) {
            // An import 20 seconds after a local listen of the same track, close enough to be a
            // candidate for folding.
            history.addListen(track, platform::StoredDate::format(time + std::chrono::seconds(20)),
                              ListenSource::shazamLibraryImport);
        }
    }
    for (const auto column :
         {HistorySortColumn::title, HistorySortColumn::artist, HistorySortColumn::album}) {
        for (const auto direction : {SortOrder::forward, SortOrder::reverse}) {
            const auto query = sortedBy(column, direction);
            SCOPED_TRACE(static_cast<int>(column) * 2 + static_cast<int>(direction));
            // The reference: the complete list built in one go, without the shortcuts that the
            // pages take.
            const auto fresh = history.queue().read([&](platform::Database& db) {
                return detail::historyList(db, query, std::nullopt, detail::ListBuild::straightforward);
            });
            // Makes sure that the query takes the path under test. Otherwise the comparisons below
            // could pass without touching it.
            ASSERT_TRUE(detail::readsByText(query));
            std::vector<std::pair<UUID, bool>> expected;
            for (const auto& row : fresh.rows)
                expected.emplace_back(row.id, row.hasFoldedImport);
            std::vector<std::pair<UUID, bool>> served;
            // Twelve pages of 7 ask for 84 rows, more than the 80 listens, so the loop covers the
            // whole list and also runs past its end. The page size is small so that groups of
            // equal text stretch over several pages.
            for (std::int64_t page = 0; page < 12; ++page) {
                for (const auto& row : historyPage(history.database(), query, page, 7))
                    served.emplace_back(row.id, !row.collapsedSources.empty());
            }
            // Compares order and folding together: a row in the right place that lost its folded
            // import would fail too.
            EXPECT_EQ(served, expected);
            // The count is obtained separately from the rows and has to agree with them, or the
            // window would show too many or too few pages.
            EXPECT_EQ(history.queue().read([&](platform::Database& db) {
                return history.database().historyLists().count(db, query);
            }),
                      std::ssize(expected));
            std::int64_t foundThroughFolding = 0;
            // Goes over the stored listens and not the rows, so that folded imports, which have no
            // row of their own, are looked up as well.
            for (const auto& listen : history.queue().read(
                     [](platform::Database& db) { return db.fetchColumn<UUID>("SELECT id FROM listens"); })) {
                const auto found = historyRowLookup(history.database(), query, listen);
                ASSERT_TRUE(found);
                ASSERT_LT(found->index, std::ssize(expected));
                EXPECT_EQ(expected[static_cast<std::size_t>(found->index)].first, found->listenID);
                if (found->listenID != listen) ++foundThroughFolding;
            }
            // Without a listen found at another one's row, the loop would have said nothing about
            // folding.
            EXPECT_GT(foundThroughFolding, 0);
        }
    }
}

// "Song" by "Artist" and "song" by "ARTIST" are one song, so their 3 and 2 listens add up to 5
// plays. The row takes its id, track and title from the song's newest listen, here one of
// `sameSong`. "Other" was heard last of all but has only 3 plays, so the count decides before the
// time does.
TEST_F(TrackDatabaseHistoryTest, PlaysSortGivesOneRowPerSongOrderedByPlayCount) {
    const auto song = history.addTrack({"Song", "Artist"});
    const auto sameSong = history.addTrack({"song", "ARTIST"});
    const auto other = history.addTrack({"Other", "Band"});
    for (const auto* time : {"2024-01-01 10:00:00.000", "2024-01-02 10:00:00.000", "2024-01-03 10:00:00.000"})
        history.addListen(song, time);
    history.addListen(sameSong, "2024-01-04 10:00:00.000");
    const auto newestOfSong = history.addListen(sameSong, "2024-01-05 10:00:00.000");
    std::vector<UUID> otherListens;
    for (const auto* time : {"2024-01-01 11:00:00.000", "2024-01-02 11:00:00.000", "2024-01-06 11:00:00.000"})
        otherListens.push_back(history.addListen(other, time));

    const auto reverse = list(sortedBy(HistorySortColumn::plays, SortOrder::reverse));
    ASSERT_EQ(reverse.size(), 2u);
    EXPECT_EQ(reverse[0].id, newestOfSong);
    EXPECT_EQ(reverse[0].trackID, sameSong);
    EXPECT_EQ(reverse[0].title, "song");
    EXPECT_EQ(reverse[0].playCount, 5);
    EXPECT_EQ(reverse[1].id, otherListens.back());
    EXPECT_EQ(reverse[1].playCount, 3);

    EXPECT_EQ(ids(sortedBy(HistorySortColumn::plays, SortOrder::forward)),
              (std::vector{otherListens.back(), newestOfSong}));
}

// Each song has one play, so only the tie rules act: the later listen first, which puts `third` on
// top, and then the track id for `first` and `second`, heard at the same moment. The direction
// concerns the count alone, so both lists are equal. The expectation relies on track ids ascending
// in order of creation.
TEST_F(TrackDatabaseHistoryTest, PlaysSortOrdersEqualCountsByLatestListenThenTrack) {
    const auto first = history.addTrack({"First", "Band"});
    const auto second = history.addTrack({"Second", "Band"});
    const auto third = history.addTrack({"Third", "Band"});
    history.addListen(first, "2024-01-01 10:00:00.000");
    history.addListen(second, "2024-01-01 10:00:00.000");
    history.addListen(third, "2024-01-02 10:00:00.000");

    for (const auto direction : {SortOrder::forward, SortOrder::reverse}) {
        std::vector<UUID> tracks;
        for (const auto& row : list(sortedBy(HistorySortColumn::plays, direction)))
            tracks.push_back(row.trackID);
        EXPECT_EQ(tracks, (std::vector{third, first, second}));
    }
}

// The window chooses which songs appear, but it does not narrow their counts. "Recent" has one
// listen this week and two from 2023 and shows 3 plays; "Old" has none this week and is left out.
TEST_F(TrackDatabaseHistoryTest, PlaysSortWithATimeWindowShowsSongsHeardInItWithAllTheirListensCounted) {
    const BerlinTimeZone berlin;
    const auto recent = history.addTrack({"Recent", "Band"});
    const auto old = history.addTrack({"Old", "Band"});
    history.addListen(recent, "2023-05-01 10:00:00.000");
    history.addListen(recent, "2023-06-01 10:00:00.000");
    history.addListen(recent, "2024-03-13 10:00:00.000");
    history.addListen(old, "2023-05-01 10:00:00.000");

    const platform::DependencyScope scope([](platform::DependencyValues& values) {
        values.set<platform::DateGeneratorKey>(
            platform::DateGenerator::constant(storedDate("2024-03-13 14:00:00.000")));
    });
    auto query = sortedBy(HistorySortColumn::plays);
    query.timeWindow = HistoryTimeWindow::thisWeek;
    const auto rows = list(query);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Recent");
    EXPECT_EQ(rows[0].playCount, 3);
}

TEST_F(TrackDatabaseHistoryTest, RowsCarryTheirTrackLikeAndPublicationsWithCountsOverTheWholeHistory) {
    const auto track = history.addTrack({.title = "Halo",
                                         .artist = "Beyoncé",
                                         .album = "I Am... Sasha Fierce",
                                         .duration = 261.5,
                                         .firstReleaseDate = "2008-11-12",
                                         .artworkURL = "https://example.com/halo.jpg"});
    // A release date that does not begin with a year, to be compared with the ISO date above:
    // "2008-11-12" gives the year 2008, this one gives none.
    const auto other = history.addTrack({"Other", "Band", std::nullopt, std::nullopt, "May 2019"});
    history.addListen(track, "2024-01-01 10:00:00.000", ListenSource::shazamLibraryImport);
    const auto listen = history.addListen(track, "2024-02-01 10:00:00.000");
    const auto otherListen = history.addListen(other, "2024-02-02 10:00:00.000");
    history.like(track);
    history.publish(listen, "lastfm");
    history.publish(listen, "listenbrainz");

    // Hides the import of `track`, yet its play count below is 2: counts cover the whole history,
    // whatever the filter shows.
    auto query = newestFirst();
    query.sourceFilter = HistorySourceFilter::localOnly;
    const auto rows = list(query);
    ASSERT_EQ(rows.size(), 2u);
    // Compares the complete row, so fields not named here must have their default values. That
    // includes the folded sources: the import is a month away from this listen and does not fold
    // into it.
    EXPECT_EQ(rows[1], (HistoryListenRow{.id = listen,
                                         .trackID = track,
                                         .title = "Halo",
                                         .artist = "Beyoncé",
                                         .album = "I Am... Sasha Fierce",
                                         .year = 2008,
                                         .artworkURL = "https://example.com/halo.jpg",
                                         .heardAt = storedDate("2024-02-01 10:00:00.000"),
                                         .playCount = 2,
                                         .source = ListenSource::localRecognition,
                                         .duration = 261.5,
                                         .isLiked = true,
                                         .scrobbledTo = {{"lastfm"}, {"listenbrainz"}}}));
    // The row of a track with no album, like or publication: missing values stay empty and are not
    // taken over from the other row.
    EXPECT_EQ(rows[0].id, otherListen);
    EXPECT_EQ(rows[0].year, std::nullopt);
    EXPECT_EQ(rows[0].album, std::nullopt);
    EXPECT_FALSE(rows[0].isLiked);
    EXPECT_TRUE(rows[0].scrobbledTo.empty());
    EXPECT_EQ(rows[0].playCount, 1);
}

TEST_F(TrackDatabaseHistoryTest, PagesAreSlicesOfTheListAndBadRequestsGiveNothing) {
    const auto track = history.addTrack({"Song", "Band"});
    std::vector<UUID> listens;
    // Each later day is put in front, so `listens` has the newest first, in the order of the list
    // being paged.
    for (int day = 1; day <= 5; ++day)
        listens.insert(listens.begin(),
                       history.addListen(track, "2024-01-0" + std::to_string(day) + " 10:00:00.000"));

    const auto page = [&](std::int64_t index, std::int64_t size) {
        std::vector<UUID> result;
        for (const auto& row : historyPage(history.database(), newestFirst(), index, size))
            result.push_back(row.id);
        return result;
    };
    EXPECT_EQ(page(0, 2), (std::vector{listens[0], listens[1]}));
    EXPECT_EQ(page(1, 2), (std::vector{listens[2], listens[3]}));
    // Five rows in pages of two leave one for page 2 and none for page 3.
    EXPECT_EQ(page(2, 2), (std::vector{listens[4]}));
    EXPECT_TRUE(page(3, 2).empty());
    EXPECT_TRUE(page(0, 0).empty());
    EXPECT_TRUE(page(-1, 2).empty());
    // Multiplying this page number by the size would overflow 64 bits, so the request has to be
    // recognised as past the end without relying on that product.
    EXPECT_TRUE(page(INT64_MAX, 2).empty());
}

// The import two minutes after the local listen of a 180 second track folds into it, while the one
// an hour later keeps its own row. Three rows remain of four listens: 12:00, 11:00 and 10:00, the
// last of which names the import among its folded sources.
TEST_F(TrackDatabaseHistoryTest, ImportedDuplicatesFoldIntoTheirLocalListenAndAreFoundThroughIt) {
    const auto track = history.addTrack({"Song", "Band", std::nullopt, 180.0});
    const auto other = history.addTrack({"Other", "Band"});
    const auto otherListen = history.addListen(other, "2024-01-01 12:00:00.000");
    const auto local = history.addListen(track, "2024-01-01 10:00:00.000");
    const auto imported =
        history.addListen(track, "2024-01-01 10:02:00.000", ListenSource::shazamLibraryImport);
    const auto lateImport =
        history.addListen(track, "2024-01-01 11:00:00.000", ListenSource::shazamLibraryImport);

    const auto rows = list(newestFirst());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, otherListen);
    EXPECT_EQ(rows[1].id, lateImport);
    EXPECT_TRUE(rows[1].collapsedSources.empty());
    EXPECT_EQ(rows[2].id, local);
    EXPECT_EQ(rows[2].collapsedSources, std::set{ListenSource::shazamLibraryImport});

    // The folded import has no row, so the lookup gives the place and the id of the local listen,
    // not the id that was asked for.
    EXPECT_EQ(historyRowLookup(history.database(), newestFirst(), imported),
              (HistoryRowLookupResult{2, local}));
    EXPECT_EQ(historyRowLookup(history.database(), newestFirst(), lateImport),
              (HistoryRowLookupResult{1, lateImport}));

    // Shown alone, the import has nothing to fold into.
    auto imports = newestFirst();
    // The filter acts before the folding: with the local listen gone, the import that was folded
    // becomes a row of its own.
    imports.sourceFilter = HistorySourceFilter::shazamOnly;
    EXPECT_EQ(ids(imports), (std::vector{lateImport, imported}));
}

// A listen that is stored but filtered out and an id that was never stored give the same answer,
// so a caller cannot tell them apart by the lookup.
TEST_F(TrackDatabaseHistoryTest, LookupFindsNothingForListensTheQueryExcludes) {
    const auto kept = history.addTrack({"Kept", "Band"});
    const auto hidden = history.addTrack({"Hidden", "Band"});
    const auto keptListen = history.addListen(kept, "2024-01-01 10:00:00.000");
    const auto hiddenListen = history.addListen(hidden, "2024-01-02 10:00:00.000");

    auto query = newestFirst();
    query.searchText = "kept";
    EXPECT_EQ(historyRowLookup(history.database(), query, keptListen),
              (HistoryRowLookupResult{0, keptListen}));
    EXPECT_EQ(historyRowLookup(history.database(), query, hiddenListen), std::nullopt);
    EXPECT_EQ(historyRowLookup(history.database(), query, UUID::random()), std::nullopt);
}

// Longer than the spacing of the anchors that lookups leave, so that later lookups start from them.
TEST_F(TrackDatabaseHistoryTest, LookupsInLongTimeListsFindEachListenWhereThePagesShowIt) {
    // Three tracks take turns, so local listens of the same track are 30 minutes apart and an
    // import can belong only to the one just before it.
    const std::vector tracks{history.addTrack({"Song", "Band", std::nullopt, 180.0}),
                             history.addTrack({"Other", "Band"}), history.addTrack({"Third", "Group"})};
    const auto start = storedDate("2024-01-01 00:00:00.000");
    const auto at = [&](std::chrono::seconds offset) { return platform::StoredDate::format(start + offset); };
    struct Looked {
        UUID listen;
        // The row it shows through: its own, or the local one an import folds into.
        UUID shown;
    };
    std::vector<Looked> looked;
    // With these 1500 local listens come 150 imports 30 seconds after one, which fold, and 60
    // imports five minutes after one, which stay alone. That makes 1710 listens to look up and
    // 1560 rows in the unfiltered list.
    constexpr int locals = 1500;
    for (int index = 0; index < locals; ++index) {
        const auto& track = tracks[static_cast<std::size_t>(index) % tracks.size()];
        const auto time = std::chrono::minutes(10 * index);
        const auto local = history.addListen(track, at(time));
        looked.push_back({local, local});
        if (index % 10 == 0) {
            looked.push_back({history.addListen(track, at(time + std::chrono::seconds(30)),
                                                ListenSource::shazamLibraryImport),
                              local});
        }
        if (index % 25 == 0) {
            const auto alone = history.addListen(track, at(time + std::chrono::minutes(5)),
                                                 ListenSource::shazamLibraryImport);
            // Five minutes is too far to fold, so this import is expected at its own row.
            looked.push_back({alone, alone});
        }
    }
    // Mixes the order so that lookups jump about the list and do not walk along it, since earlier
    // lookups can serve later ones. The fixed seed makes a failure repeatable.
    std::ranges::shuffle(looked, std::mt19937(7));

    auto searched = newestFirst();
    searched.searchText = "song";
    auto notScrobbled = newestFirst();
    // Nothing is published in this test, so the filter hides no listen. It is there to send the
    // query with a filter set through the lookup, in both directions.
    notScrobbled.notScrobbledTo.insert(ChannelInstanceID{"lastfm"});
    auto oldestNotScrobbled = notScrobbled;
    oldestNotScrobbled.sort.direction = SortOrder::forward;
    for (const auto& query : {newestFirst(), sortedBy(HistorySortColumn::heardAt, SortOrder::forward),
                              searched, notScrobbled, oldestNotScrobbled}) {
        SCOPED_TRACE(query.searchText + (query.notScrobbledTo.empty() ? "" : " not scrobbled") +
                     (query.sort.direction == SortOrder::forward ? " oldest first" : ""));
        // A page of 15000 rows is larger than the whole history, so this one read gives the
        // complete list to compare with.
        const auto rows = historyPage(history.database(), query, 0, 10 * locals);
        // Maps the id of each row to its index, the position that a lookup must report.
        std::unordered_map<UUID, std::int64_t> place;
        for (std::size_t index = 0; index < rows.size(); ++index)
            place.emplace(rows[index].id, static_cast<std::int64_t>(index));
        // Every third entry of the mixed list is enough: 570 lookups for each of the five queries.
        for (std::size_t index = 0; index < looked.size(); index += 3) {
            const auto& [listen, shown] = looked[index];
            const auto found = historyRowLookup(history.database(), query, listen);
            // Happens in the search for "song", which hides the other two tracks. Their listens,
            // folded imports included, must not be found at all.
            if (!place.contains(shown)) {
                EXPECT_EQ(found, std::nullopt);
                continue;
            }
            EXPECT_EQ(found, (HistoryRowLookupResult{place.at(shown), shown}));
        }
    }
}

// "Other" has 3 plays and comes first, and the two tracks of the song have 2 together, so its row
// is at index 1. Asked for the older listen, the lookup gives the newest one, which stands for the
// song even though it belongs to the other track.
TEST_F(TrackDatabaseHistoryTest, LookupInThePlaysSortFindsTheRowOfTheSong) {
    const auto song = history.addTrack({"Song", "Artist"});
    const auto sameSong = history.addTrack({"SONG", "artist"});
    const auto other = history.addTrack({"Other", "Band"});
    const auto older = history.addListen(song, "2024-01-01 10:00:00.000");
    const auto newest = history.addListen(sameSong, "2024-01-02 10:00:00.000");
    for (const auto* time : {"2024-01-01 11:00:00.000", "2024-01-01 12:00:00.000", "2024-01-01 13:00:00.000"})
        history.addListen(other, time);

    EXPECT_EQ(historyRowLookup(history.database(), sortedBy(HistorySortColumn::plays), older),
              (HistoryRowLookupResult{1, newest}));
}

// The import would be folded in the list, but asked for by its id it comes back as itself, with
// its own source. Nothing is folded in this read, so the local listen shows no folded sources
// either, while the play count still includes both.
TEST_F(TrackDatabaseHistoryTest, SingleRowIgnoresFiltersAndUnknownListensGiveNothing) {
    const auto track = history.addTrack({"Song", "Band", std::nullopt, 180.0});
    const auto local = history.addListen(track, "2024-01-01 10:00:00.000");
    const auto imported =
        history.addListen(track, "2024-01-01 10:01:00.000", ListenSource::shazamLibraryImport);

    const auto row = historyRow(history.database(), imported);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->id, imported);
    EXPECT_EQ(row->source, ListenSource::shazamLibraryImport);
    EXPECT_EQ(row->playCount, 2);
    EXPECT_TRUE(historyRow(history.database(), local)->collapsedSources.empty());
    EXPECT_EQ(historyRow(history.database(), UUID::random()), std::nullopt);
}

// An empty history gives 0 for both totals. Later the four listens, the import among them, belong
// to two songs, because tracks that differ only in case or accents count once. The track without a
// listen is not counted.
TEST_F(TrackDatabaseHistoryTest, TotalsCountListensAndFoldedSongsWithListens) {
    EXPECT_EQ(historyTotalCount(history.database(), false), 0);
    EXPECT_EQ(historyTotalCount(history.database(), true), 0);

    history.addListen(history.addTrack({"Song", "Artist"}), "2024-01-01 10:00:00.000");
    history.addListen(history.addTrack({"song", "ARTIST"}), "2024-01-02 10:00:00.000",
                      ListenSource::shazamLibraryImport);
    history.addListen(history.addTrack({"Crème Brûlée", "Band"}), "2024-01-03 10:00:00.000");
    history.addListen(history.addTrack({"CREME BRULEE", "band"}), "2024-01-04 10:00:00.000");
    history.addTrack({"Never heard", "Band"});

    EXPECT_EQ(historyTotalCount(history.database(), false), 4);
    EXPECT_EQ(historyTotalCount(history.database(), true), 2);
}

TEST_F(TrackDatabaseHistoryTest, DatabaseErrorsReachTheCaller) {
    const auto track = history.addTrack({"Song", "Band"});
    // Stored by raw SQL, since 'radio' is a source that no ListenSource passed to addListen would
    // write. The insert succeeds, and the error appears only when the page reads the row.
    history.queue().write([&](platform::Database& db) {
        db.execute("INSERT INTO listens (id, track_id, recognized_at, source) VALUES (?, ?, ?, 'radio')",
                   UUID::random(), track, storedDate("2024-01-01 10:00:00.000"));
    });
    // The error must come out as it is, and not as an empty page that would look like a history
    // without listens.
    EXPECT_THROW(historyPage(history.database(), newestFirst(), 0, 10), platform::DatabaseError);
}

} // namespace
} // namespace orvell
