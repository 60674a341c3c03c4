#include "core/database/HistoryListCache.h"
#include "core/database/HistoryShazamFolding.h"
#include "core/database/TrackDatabaseHistory.h"
#include "core/database/testing/HistoryTestDatabase.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/StoredDate.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using platform::UUID;
using testing::storedDate;

constexpr std::array words{"Love", "Night", "Café", "Dream", "Crème", "Beyoncé", "River"};
constexpr std::array instances{"lastfm", "listenbrainz", "maloja"};

// A small history that changes at random: listens of both sources (imports heard close to local
// recognitions of their track, so that they fold), publications, renamed tracks, new durations,
// deletions.
class RandomHistory {
public:
    explicit RandomHistory(unsigned seed) : random_(seed) {
        for (int index = 0; index < 12; ++index)
            addTrack();
        for (int index = 0; index < 150; ++index)
            addListen();
    }

    testing::HistoryTestDatabase& history() { return history_; }

    void change() {
        switch (random_() % 8) {
        case 0:
            addTrack();
            break;
        case 1:
        case 2:
            addListen();
            break;
        case 3:
            history_.queue().write([&](platform::Database& db) {
                db.execute(
                    "INSERT OR IGNORE INTO channel_publications (id, listen_id, channel_id, published_at) "
                    "VALUES (randomblob(16), ?, ?, '2024-01-01 00:00:00.000')",
                    pick(listens_), std::string(pick(instances)));
            });
            break;
        case 4:
            history_.queue().write([&](platform::Database& db) {
                db.execute("DELETE FROM listens WHERE id = ?", pick(listens_));
            });
            break;
        case 5:
            history_.queue().write([&](platform::Database& db) {
                db.execute("UPDATE tracks SET title = ? WHERE id = ?", std::string(pick(words)),
                           pick(tracks_));
            });
            break;
        case 6:
            // The form SQLite's CURRENT_TIMESTAMP writes, which sorts before the same time with
            // milliseconds.
            history_.queue().write([&](platform::Database& db) {
                db.execute("UPDATE listens SET recognized_at = substr(recognized_at, 1, 19) WHERE id = ?",
                           pick(listens_));
            });
            break;
        default:
            history_.queue().write([&](platform::Database& db) {
                db.execute("UPDATE tracks SET duration = ? WHERE id = ?",
                           static_cast<double>(random_() % 200), pick(tracks_));
            });
            break;
        }
    }

    std::string searchText() { return std::string(pick(words)).substr(0, 2 + random_() % 3); }

    HistoryQuery query() {
        HistoryQuery query{
            .sort = {.column = allHistorySortColumns[random_() % allHistorySortColumns.size()],
                     .direction = random_() % 2 == 0 ? SortOrder::forward : SortOrder::reverse}};
        if (random_() % 3 == 0) query.searchText = searchText();
        if (random_() % 3 == 0) query.timeWindow = HistoryTimeWindow::thisMonth;
        if (random_() % 3 == 0) query.notScrobbledTo.insert(ChannelInstanceID{pick(instances)});
        query.sourceFilter = std::array{HistorySourceFilter::all, HistorySourceFilter::localOnly,
                                        HistorySourceFilter::shazamOnly}[random_() % 3];
        return query;
    }

private:
    template <typename Container>
    typename Container::value_type pick(const Container& values) {
        return values[random_() % values.size()];
    }

    void addTrack() {
        testing::TrackFields fields{.title = std::string(pick(words)) + " " + std::to_string(tracks_.size()),
                                    .artist = pick(words)};
        if (random_() % 3 != 0) fields.album = pick(words);
        if (random_() % 2 == 0) fields.duration = static_cast<double>(random_() % 200);
        tracks_.push_back(history_.addTrack(fields));
    }

    // Half of the listens are heard within 90 seconds of an earlier listen of the same track, of
    // either source, so that imports fold and new local listens take imports over.
    void addListen() {
        auto track = pick(tracks_);
        auto heardAt =
            storedDate("2024-02-15 00:00:00.000") + std::chrono::minutes(random_() % (60 * 24 * 60));
        if (!heard_.empty() && random_() % 2 == 0) {
            const auto& [nearTrack, nearTime] = pick(heard_);
            track = nearTrack;
            heardAt = nearTime + std::chrono::seconds(random_() % 181) - std::chrono::seconds(90);
        }
        const auto source =
            random_() % 3 == 0 ? ListenSource::shazamLibraryImport : ListenSource::localRecognition;
        listens_.push_back(history_.addListen(track, platform::StoredDate::format(heardAt), source));
        heard_.emplace_back(track, heardAt);
    }

    std::mt19937 random_;
    testing::HistoryTestDatabase history_;
    std::vector<UUID> tracks_;
    std::vector<UUID> listens_;
    std::vector<std::pair<UUID, platform::Date>> heard_;
};

// Where every stored listen shows in a list that reads in windows or by text, against the fresh
// list: its own row, else the local row its track's import folds into, else the first row of its
// track; nothing for a listen of a track the search leaves out.
void expectLookupsFindTheirRows(TrackDatabase& database, const HistoryQuery& query) {
    const auto [fresh, listens] = database.dbQueue().read([&](platform::Database& db) {
        return std::pair(
            detail::historyList(db, query, detail::queryDateRange(query), detail::ListBuild::straightforward),
            db.fetchAll("SELECT l.id, l.track_id, l.recognized_at FROM listens l"));
    });
    const auto& rows = fresh.rows;
    for (const auto& listen : listens) {
        const auto id = listen.get<UUID>(0);
        const auto trackID = listen.get<UUID>(1);
        std::optional<HistoryRowLookupResult> expected;
        std::vector<std::size_t> localRowsOfTrack;
        std::optional<std::size_t> firstOfTrack;
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (rows[index].id == id && !expected)
                expected = HistoryRowLookupResult{static_cast<std::int64_t>(index), id};
            if (rows[index].trackID != trackID) continue;
            if (!firstOfTrack) firstOfTrack = index;
            if (rows[index].source == ListenSource::localRecognition) localRowsOfTrack.push_back(index);
        }
        if (!expected && firstOfTrack) {
            const auto index = detail::foldTarget(rows, localRowsOfTrack, listen.get<platform::Date>(2))
                                   .value_or(*firstOfTrack);
            expected = HistoryRowLookupResult{static_cast<std::int64_t>(index), rows[index].id};
        }
        EXPECT_EQ(historyRowLookup(database, query, id), expected);
    }
}

// The list the reads serve, through the cache and the fast build or in windows, against the list
// that SQLite orders, built afresh for the same query: read page by page, where each page may
// start from where the one before ended, and one page again at an offset read before.
void expectServedListIsFresh(TrackDatabase& database, const HistoryQuery& query, std::int64_t pageSize) {
    database.dbQueue().read([&](platform::Database& db) {
        auto& lists = database.historyLists();
        const auto fresh =
            detail::historyList(db, query, detail::queryDateRange(query), detail::ListBuild::straightforward);
        std::vector<detail::ListedRow> served;
        for (std::int64_t offset = 0;; offset += pageSize) {
            const auto page = lists.rows(db, query, offset, pageSize);
            served.insert(served.end(), page.begin(), page.end());
            if (std::cmp_less(page.size(), pageSize)) break;
        }
        EXPECT_EQ(served, fresh.rows);
        EXPECT_EQ(lists.count(db, query), static_cast<std::int64_t>(fresh.rows.size()));
        const auto again = std::min<std::int64_t>(pageSize, static_cast<std::int64_t>(fresh.rows.size()));
        EXPECT_EQ(lists.rows(db, query, again, pageSize),
                  std::vector(fresh.rows.begin() + again,
                              fresh.rows.begin() +
                                  std::min<std::int64_t>(static_cast<std::int64_t>(fresh.rows.size()),
                                                         again + pageSize)));
        if (!detail::readsInWindows(query)) {
            EXPECT_EQ(lists.list(db, query)->songOfTrack, fresh.songOfTrack);
        }
    });
    if (detail::readsInWindows(query) || detail::readsByText(query))
        expectLookupsFindTheirRows(database, query);
}

class HistoryListCacheTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(HistoryListCacheTest, ServesTheListBuiltAfreshAfterEveryKindOfChange) {
    const platform::DependencyScope scope([](platform::DependencyValues& values) {
        values.set<platform::DateGeneratorKey>(
            platform::DateGenerator::constant(storedDate("2024-03-13 14:00:00.000")));
    });
    RandomHistory random(GetParam());
    auto& database = random.history().database();
    // Half of them searches within the other half, so that searches are cut from cached lists;
    // the last pair but one sorts by time and is read after the others, so that its lists follow
    // new listens. The pairs after them show every listen, by time (which reads in windows), by
    // plays (which reads the kept newest listens) and by a text (which reads by groups of tracks).
    std::vector<HistoryQuery> queries;
    for (std::size_t index = 0; index < detail::HistoryListCache::capacity / 2 + 3; ++index) {
        auto query = random.query();
        if (index + 1 == detail::HistoryListCache::capacity / 2)
            query.sort.column = HistorySortColumn::heardAt;
        if (index == detail::HistoryListCache::capacity / 2)
            query = {.sort = {.column = HistorySortColumn::heardAt, .direction = query.sort.direction}};
        if (index == detail::HistoryListCache::capacity / 2 + 1)
            query = {.sort = {.column = HistorySortColumn::plays, .direction = query.sort.direction}};
        if (index == detail::HistoryListCache::capacity / 2 + 2)
            query = {.sort = {.column = allHistorySortColumns.at(GetParam() % 3),
                              .direction = query.sort.direction}};
        query.searchText.clear();
        queries.push_back(query);
        query.searchText = random.searchText();
        queries.push_back(query);
    }
    ASSERT_TRUE(detail::readsInWindows(queries[queries.size() - 5]));
    ASSERT_TRUE(detail::readsByText(queries[queries.size() - 1]));

    for (int round = 0; round < 40; ++round) {
        // Every query read once, so the cache holds lists from before the change.
        for (const auto& query : queries)
            historyPage(database, query, 0, 10);
        random.change();
        for (const auto& query : queries) {
            SCOPED_TRACE(::testing::Message()
                         << "round " << round << ", sort column " << static_cast<int>(query.sort.column)
                         << ", search '" << query.searchText << "'");
            expectServedListIsFresh(database, query, 1 + round % 7);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HistoryListCacheTest, ::testing::Values(1U, 2U, 3U, 4U, 5U, 6U));

TEST(HistoryListCacheChangeTest, APublishedListenLeavesTheNotScrobbledToList) {
    testing::HistoryTestDatabase history;
    const auto track = history.addTrack({.title = "Night", .artist = "River"});
    const auto listen = history.addListen(track, "2024-03-12 10:00:00.000");
    const HistoryQuery query{.notScrobbledTo = {ChannelInstanceID{"lastfm"}},
                             .sort = {.column = HistorySortColumn::heardAt, .direction = SortOrder::reverse}};
    ASSERT_EQ(historyPage(history.database(), query, 0, 10).size(), 1U);

    history.publish(listen, "lastfm");

    EXPECT_TRUE(historyPage(history.database(), query, 0, 10).empty());
}

TEST(HistoryListCacheWindowTest, ReckonsTheTimeWindowAgainWhenTheDateMoves) {
    testing::HistoryTestDatabase history;
    const auto track = history.addTrack({.title = "Night", .artist = "River"});
    const auto yesterday = history.addListen(track, "2024-03-12 10:00:00.000");
    const auto today = history.addListen(track, "2024-03-13 10:00:00.000");
    const HistoryQuery query{.timeWindow = HistoryTimeWindow::today,
                             .sort = {.column = HistorySortColumn::heardAt, .direction = SortOrder::reverse}};
    const auto onDay = [&](std::string_view now) {
        const platform::DependencyScope scope([&](platform::DependencyValues& values) {
            values.set<platform::DateGeneratorKey>(platform::DateGenerator::constant(storedDate(now)));
        });
        std::vector<UUID> ids;
        for (const auto& row : historyPage(history.database(), query, 0, 10))
            ids.push_back(row.id);
        return ids;
    };

    EXPECT_EQ(onDay("2024-03-12 12:00:00.000"), std::vector{yesterday});
    EXPECT_EQ(onDay("2024-03-13 12:00:00.000"), std::vector{today});
}

} // namespace
} // namespace orvell
