#include "core/database/TrackDatabaseHistory.h"

#include "core/database/ChannelPublication.h"
#include "core/database/Fold.h"
#include "core/database/HistoryList.h"
#include "core/database/HistoryListCache.h"
#include "core/database/HistoryShazamFolding.h"
#include "core/database/ListenEvent.h"
#include "core/database/Record.h"
#include "core/database/Track.h"
#include "core/database/TrackSentiment.h"
#include "platform/database/DatabaseError.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/StoredDate.h"
#include "plintha/strings/StringExtensions.h"

#include <sqlite3.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <limits>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace orvell {

namespace {

using platform::Database;
using platform::UUID;

// What ordering, grouping and folding read of each listen of the list; the plays sort adds the
// song.
constexpr std::string_view listedColumns = "l.id, l.track_id, l.recognized_at, l.source, t.duration";
constexpr std::string_view listedSongColumns =
    "l.id, l.track_id, l.recognized_at, l.source, t.duration, t.title, t.artist";
// The time sorts order the listens in memory and read what they need of the tracks once per track:
// walking the time index and joining every listen to its track costs two B-tree searches per
// listen, which at 100,000 listens is most of the time it takes to open the History window.
constexpr std::string_view listenOnlyColumns = "l.id, l.track_id, l.recognized_at, l.source";

constexpr std::string_view notPublishedTo =
    "NOT EXISTS (SELECT * FROM channel_publications WHERE channel_publications.listen_id = l.id "
    "AND channel_publications.channel_id = ?)";

// Beyond this reach around a window (in seconds, about four months) folding is looked for in the
// whole history of the window's tracks.
constexpr double unboundedFoldReach = 10'000'000;

struct ListenStatement {
    std::string sql;
    platform::StatementArguments arguments;
};

// The play count of one track, as the grouped count reads it.
struct PlayCountRow {
    UUID trackID;
    std::int64_t playCount = 0;

    static PlayCountRow decode(const platform::Row& row) {
        return {row.get<UUID>("track_id"), row.get<std::int64_t>("play_count")};
    }
};

// The tracks whose title, artist or album holds the search pattern, compared folded.
constexpr std::string_view searchedTracks =
    "SELECT id FROM tracks WHERE fold(title) LIKE ? ESCAPE '\\' OR fold(artist) LIKE ? ESCAPE '\\'"
    " OR fold(IFNULL(album_title, '')) LIKE ? ESCAPE '\\'";
constexpr std::string_view searchingListens =
    "l.track_id IN (SELECT id FROM tracks WHERE fold(title) LIKE ? ESCAPE '\\' OR fold(artist) LIKE ? "
    "ESCAPE '\\' OR fold(IFNULL(album_title, '')) LIKE ? ESCAPE '\\')";
// The same for one listen: asked of its track alone, where the form above folds every track.
constexpr std::string_view searchingListen =
    "EXISTS (SELECT 1 FROM tracks s WHERE s.id = l.track_id AND (fold(s.title) LIKE ? ESCAPE '\\' OR "
    "fold(s.artist) LIKE ? ESCAPE '\\' OR fold(IFNULL(s.album_title, '')) LIKE ? ESCAPE '\\'))";

// The search text taken literally by LIKE ... ESCAPE '\'.
std::string escapeLikePattern(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char character : text) {
        if (character == '%' || character == '_' || character == '\\') escaped += '\\';
        escaped += character;
    }
    return escaped;
}

platform::DatabaseValue searchPattern(std::string_view trimmedSearch) {
    return platform::toDatabaseValue("%" + escapeLikePattern(fold(trimmedSearch)) + "%");
}

std::string orderBy(const HistorySort& sort) {
    const auto direction = sort.direction == SortOrder::forward ? "ASC" : "DESC";
    const auto byText = [&](std::string_view expression) {
        // Listens of equal text follow newest first; the identifier settles the rest.
        return fmt::format("{} COLLATE {} {}, l.recognized_at DESC, l.id ASC", expression,
                           platform::localizedCaseInsensitiveCollation, direction);
    };
    switch (sort.column) {
    case HistorySortColumn::title:
        return byText("t.title");
    case HistorySortColumn::artist:
        return byText("t.artist");
    case HistorySortColumn::album:
        return byText("IFNULL(t.album_title, '')");
    case HistorySortColumn::heardAt:
        return fmt::format("l.recognized_at {}, l.id ASC", direction);
    case HistorySortColumn::plays:
        // Ordered by play count in memory, after grouping.
        return "l.recognized_at DESC, l.id ASC";
    }
    return {};
}

enum class Ordering { inQuery, none };

// The conditions a listen `l` of the query must meet, with their arguments in order. `onlyListen`
// narrows them to one listen.
ListenStatement listenConditions(const HistoryQuery& query, const std::optional<DateRange>& range,
                                 const std::optional<UUID>& onlyListen = std::nullopt) {
    ListenStatement statement;
    auto& arguments = statement.arguments;
    std::vector<std::string_view> conditions;
    if (const auto search = plintha::trimmed(query.searchText); !search.empty()) {
        // Matching the tracks in a subquery folds each track once, not once per listen, and lets
        // the listens of the matching tracks be found through their index; one listen's track is
        // matched alone.
        conditions.push_back(onlyListen ? searchingListen : searchingListens);
        arguments.insert(arguments.end(), 3, searchPattern(search));
    }
    if (range) {
        conditions.insert(conditions.end(), {"l.recognized_at >= ?", "l.recognized_at < ?"});
        arguments.push_back(platform::toDatabaseValue(range->start));
        arguments.push_back(platform::toDatabaseValue(range->end));
    }
    if (query.sourceFilter != HistorySourceFilter::all) {
        conditions.push_back("l.source = ?");
        arguments.push_back(platform::toDatabaseValue(query.sourceFilter == HistorySourceFilter::localOnly
                                                          ? ListenSource::localRecognition
                                                          : ListenSource::shazamLibraryImport));
    }
    for (const auto& instance : query.notScrobbledTo) {
        conditions.push_back(notPublishedTo);
        arguments.push_back(platform::toDatabaseValue(instance));
    }
    if (onlyListen) {
        conditions.push_back("l.id = ?");
        arguments.push_back(platform::toDatabaseValue(*onlyListen));
    }
    if (!conditions.empty()) statement.sql = fmt::format("{}", fmt::join(conditions, " AND "));
    return statement;
}

// The listens that pass the query, joined to their tracks, in the query's order. `onlyListen`
// narrows it to one listen. Without ordering the tracks are not joined.
ListenStatement historyListenRequest(const HistoryQuery& query, const std::optional<DateRange>& range,
                                     std::string_view columns,
                                     const std::optional<UUID>& onlyListen = std::nullopt,
                                     Ordering ordering = Ordering::inQuery) {
    auto conditions = listenConditions(query, range, onlyListen);
    ListenStatement statement{
        fmt::format("SELECT {} FROM listens l{}", columns,
                    ordering == Ordering::inQuery ? " JOIN tracks t ON t.id = l.track_id" : ""),
        std::move(conditions.arguments)};
    if (!conditions.sql.empty()) statement.sql += " WHERE " + conditions.sql;
    if (ordering == Ordering::inQuery) statement.sql += " ORDER BY " + orderBy(query.sort);
    return statement;
}

bool hasMilliseconds(std::string_view storedTime) {
    return storedTime.size() > std::string_view("yyyy-MM-dd HH:mm:ss").size();
}

detail::ListedRow listedRow(const platform::Row& row) {
    const auto* storedTime = std::get_if<std::string>(&row.value(2).storage());
    return {.id = row.get<UUID>(0),
            .trackID = row.get<UUID>(1),
            .heardAt = row.get<platform::Date>(2),
            .duration = row.get<std::optional<double>>(4),
            .source = row.get<ListenSource>(3),
            .storedWithMilliseconds = storedTime != nullptr && hasMilliseconds(*storedTime)};
}

// The order of ORDER BY recognized_at, id ASC: times compare as stored text.
bool heardBefore(const detail::ListedRow& left, const detail::ListedRow& right, bool newestFirst) {
    if (left.heardAt != right.heardAt || left.storedWithMilliseconds != right.storedWithMilliseconds) {
        const auto earlier = std::pair(left.heardAt, left.storedWithMilliseconds) <
                             std::pair(right.heardAt, right.storedWithMilliseconds);
        return newestFirst ? !earlier : earlier;
    }
    return left.id < right.id;
}

// The reads below see every listen, so they take the columns in place instead of copying each
// row: a value that does not decode fails the read as Row::get fails it.
template <typename T>
T decoded(std::optional<T> value, const ListenStatement& statement) {
    if (!value) throw platform::DatabaseError(SQLITE_MISMATCH, "undecodable History column", statement.sql);
    return *value;
}

std::optional<UUID> uuidAt(const platform::ColumnReader& columns, int column) {
    if (const auto bytes = columns.blob(column); bytes.size() == UUID::Bytes().size())
        return UUID::fromBytes(bytes);
    return UUID::parse(columns.text(column));
}

// The duration of every track, which the time sorts read once per track instead of joining every
// listen to its track.
std::unordered_map<UUID, std::optional<double>> listedTracks(Database& database) {
    const ListenStatement statement{"SELECT id, duration FROM tracks", {}};
    std::unordered_map<UUID, std::optional<double>> tracks;
    database.forEachRow(statement.sql, statement.arguments, [&](const platform::ColumnReader& columns) {
        tracks.emplace(decoded(uuidAt(columns, 0), statement),
                       columns.isNull(1) ? std::nullopt : std::optional(columns.real(1)));
    });
    return tracks;
}

// The listens of the query in the heardAt sort's direction, as heardBefore orders them. Listens
// whose track is gone are left out, as the join leaves them out.
std::vector<detail::ListedRow> listensInTimeOrder(Database& database, const HistoryQuery& query,
                                                  const std::optional<DateRange>& range) {
    const auto tracks = listedTracks(database);
    const auto statement =
        historyListenRequest(query, range, listenOnlyColumns, std::nullopt, Ordering::none);
    std::vector<detail::ListedRow> rows;
    database.forEachRow(statement.sql, statement.arguments, [&](const platform::ColumnReader& columns) {
        const auto trackID = decoded(uuidAt(columns, 1), statement);
        const auto track = tracks.find(trackID);
        if (track == tracks.end()) return;
        const auto id = decoded(uuidAt(columns, 0), statement);
        const auto storedTime = columns.text(2);
        const auto heardAt = decoded(platform::StoredDate::parse(storedTime), statement);
        rows.push_back({.id = id,
                        .trackID = trackID,
                        .heardAt = heardAt,
                        .duration = track->second,
                        .source = decoded(fromRawValue<ListenSource>(columns.text(3)), statement),
                        .storedWithMilliseconds = hasMilliseconds(storedTime)});
    });
    const bool newestFirst = query.sort.direction == SortOrder::reverse;
    std::ranges::sort(rows, [newestFirst](const detail::ListedRow& left, const detail::ListedRow& right) {
        return heardBefore(left, right, newestFirst);
    });
    return rows;
}

// The plays sort reads one row per track instead of every listen: the track's newest listen
// that passes the query (a track without one is left out) and its play count over all its
// listens, both found through the listens' track indexes. Newest first, as heardBefore orders
// them, so that grouping keeps the song's newest listen as it would from the whole list.
std::vector<detail::ListedRow>
newestListensOfTracks(Database& database, const HistoryQuery& query, const std::optional<DateRange>& range,
                      std::unordered_map<UUID, detail::DedupKey>& songOfTrack) {
    auto unsearched = query;
    unsearched.searchText.clear();
    const auto conditions = listenConditions(unsearched, range);
    ListenStatement statement{
        fmt::format(
            "SELECT t.id, t.duration, t.title, t.artist, newest.id, newest.recognized_at, newest.source, "
            "(SELECT COUNT(*) FROM listens c WHERE c.track_id = t.id) "
            "FROM tracks t JOIN listens newest ON newest.rowid = (SELECT l.rowid FROM listens l "
            "WHERE l.track_id = t.id{} ORDER BY l.recognized_at DESC, l.id ASC LIMIT 1)",
            conditions.sql.empty() ? "" : " AND " + conditions.sql),
        conditions.arguments};
    if (const auto search = plintha::trimmed(query.searchText); !search.empty()) {
        statement.sql += fmt::format(" WHERE t.id IN ({})", searchedTracks);
        statement.arguments.insert(statement.arguments.end(), 3, searchPattern(search));
    }
    std::vector<detail::ListedRow> rows;
    database.forEachRow(statement.sql, statement.arguments, [&](const platform::ColumnReader& columns) {
        const auto trackID = decoded(uuidAt(columns, 0), statement);
        const auto storedTime = columns.text(5);
        rows.push_back({.id = decoded(uuidAt(columns, 4), statement),
                        .trackID = trackID,
                        .heardAt = decoded(platform::StoredDate::parse(storedTime), statement),
                        .duration = columns.isNull(1) ? std::nullopt : std::optional(columns.real(1)),
                        .playCount = columns.integer(7),
                        .source = decoded(fromRawValue<ListenSource>(columns.text(6)), statement),
                        .storedWithMilliseconds = hasMilliseconds(storedTime)});
        songOfTrack.emplace(trackID, detail::DedupKey::folding(columns.text(2), columns.text(3)));
    });
    std::ranges::sort(rows, [](const detail::ListedRow& left, const detail::ListedRow& right) {
        return heardBefore(left, right, true);
    });
    return rows;
}

std::vector<UUID> distinctTrackIDs(std::span<const detail::ListedRow> rows) {
    std::vector<UUID> trackIDs;
    std::unordered_set<UUID> seen;
    for (const auto& row : rows) {
        if (seen.insert(row.trackID).second) trackIDs.push_back(row.trackID);
    }
    return trackIDs;
}

// How play counts are read: counted from the listens, or as the triggers keep them.
enum class Counting { listens, kept };

// Every stored listen counts, not only those that pass the query.
std::unordered_map<UUID, std::int64_t> playCounts(Database& database, const std::vector<UUID>& trackIDs,
                                                  Counting counting = Counting::listens) {
    std::unordered_map<UUID, std::int64_t> counts;
    for (std::size_t begin = 0; begin < trackIDs.size(); begin += detail::maximumInListCount) {
        const auto end = std::min(trackIDs.size(), begin + detail::maximumInListCount);
        platform::StatementArguments arguments;
        for (auto index = begin; index < end; ++index)
            arguments.push_back(platform::toDatabaseValue(trackIDs[index]));
        const auto sql = counting == Counting::kept
                             ? detail::selectWhereIn("history_track_counts", "track_id, plays AS play_count",
                                                     "track_id", end - begin)
                             : detail::selectWhereIn("listens", "track_id, COUNT(id) AS play_count",
                                                     "track_id", end - begin) +
                                   " GROUP BY track_id";
        for (const auto& row : database.fetchAll(sql, arguments)) {
            const auto count = PlayCountRow::decode(row);
            counts[count.trackID] = count.playCount;
        }
    }
    return counts;
}

std::unordered_set<UUID> likedTrackIDs(Database& database, const std::vector<UUID>& trackIDs) {
    std::unordered_set<UUID> liked;
    for (const auto& sentiment :
         fetchRecordsIn<TrackSentiment>(database, TrackSentiment::Columns::trackID, trackIDs))
        liked.insert(sentiment.trackID);
    return liked;
}

// The History rows of listed rows, their tracks, play counts, publications and likes read
// set-wise. A row whose track is gone gives none. With `keepPlayCounts` the rows keep the counts
// they carry (the sums of the plays sort).
std::vector<HistoryListenRow> historyRows(Database& database, std::span<const detail::ListedRow> listed,
                                          bool keepPlayCounts) {
    const auto trackIDs = distinctTrackIDs(listed);
    std::vector<UUID> listenIDs;
    for (const auto& row : listed)
        listenIDs.push_back(row.id);

    std::unordered_map<UUID, Track> tracks;
    for (auto& track : fetchRecordsIn<Track>(database, Track::Columns::id, trackIDs))
        tracks.emplace(track.id, std::move(track));
    const auto counts = keepPlayCounts ? std::unordered_map<UUID, std::int64_t>{}
                                       : playCounts(database, trackIDs, Counting::kept);
    std::unordered_map<UUID, std::set<ChannelInstanceID>> publications;
    for (auto& publication :
         fetchRecordsIn<ChannelPublication>(database, ChannelPublication::Columns::listenID, listenIDs))
        publications[publication.listenID].insert(std::move(publication.channelID));
    const auto liked = likedTrackIDs(database, trackIDs);

    std::vector<HistoryListenRow> rows;
    rows.reserve(listed.size());
    for (const auto& row : listed) {
        const auto found = tracks.find(row.trackID);
        if (found == tracks.end()) continue;
        const auto& track = found->second;
        const auto count = counts.find(row.trackID);
        auto published = publications.find(row.id);
        rows.push_back({
            .id = row.id,
            .trackID = row.trackID,
            .title = track.title,
            .artist = track.artist,
            .album = track.albumTitle,
            .year = track.releaseYear(),
            .artworkURL = track.artworkURL,
            .heardAt = row.heardAt,
            .playCount = keepPlayCounts ? row.playCount : (count == counts.end() ? 0 : count->second),
            .source = row.source,
            .collapsedSources =
                row.hasFoldedImport ? std::set{ListenSource::shazamLibraryImport} : std::set<ListenSource>{},
            .duration = track.duration,
            .isLiked = liked.contains(row.trackID),
            .scrobbledTo = published == publications.end() ? std::set<ChannelInstanceID>{}
                                                           : std::move(published->second),
        });
    }
    return rows;
}

// The song's newest row, carrying the play counts of all the song's tracks. `group` holds indices
// into `rows`, in list order.
std::optional<detail::ListedRow> mergeTrackGroup(const std::vector<detail::ListedRow>& rows,
                                                 const std::vector<std::size_t>& group,
                                                 const std::unordered_map<UUID, std::int64_t>& counts) {
    if (group.empty()) return std::nullopt;
    auto newest = group.front();
    for (const auto index : group) {
        if (rows[index].heardAt > rows[newest].heardAt) newest = index;
    }
    std::int64_t playCount = 0;
    std::unordered_set<UUID> counted;
    for (const auto index : group) {
        if (!counted.insert(rows[index].trackID).second) continue;
        if (const auto count = counts.find(rows[index].trackID); count != counts.end())
            playCount += count->second;
    }
    auto merged = rows[newest];
    merged.playCount = playCount;
    return merged;
}

// One row per song, ordered by play count in `direction`; ties go to the later listen, then to
// the lower track identifier, so the order is total.
std::vector<detail::ListedRow> groupRowsByTrack(const std::vector<detail::ListedRow>& rows,
                                                const std::unordered_map<UUID, detail::DedupKey>& songOfTrack,
                                                const std::unordered_map<UUID, std::int64_t>& counts,
                                                SortOrder direction) {
    std::unordered_map<detail::DedupKey, std::size_t, detail::DedupKeyHash> groupOfSong;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto [group, isNew] =
            groupOfSong.try_emplace(songOfTrack.at(rows[index].trackID), groups.size());
        if (isNew) groups.emplace_back();
        groups[group->second].push_back(index);
    }

    std::vector<detail::ListedRow> merged;
    merged.reserve(groups.size());
    for (const auto& group : groups) {
        if (auto row = mergeTrackGroup(rows, group, counts)) merged.push_back(*row);
    }
    std::ranges::sort(merged, [direction](const detail::ListedRow& left, const detail::ListedRow& right) {
        if (left.playCount != right.playCount) {
            return direction == SortOrder::forward ? left.playCount < right.playCount
                                                   : left.playCount > right.playCount;
        }
        if (left.heardAt != right.heardAt) return left.heardAt > right.heardAt;
        // Byte order is the order of the upper-case text form.
        return left.trackID < right.trackID;
    });
    return merged;
}

bool sortsBySong(const HistoryQuery& query) {
    return query.sort.column == HistorySortColumn::plays;
}

// The range of `rows` (in the time sort) heard within the duration of `row`'s track of it (60
// seconds without one), all of them for a duration too wide to bound.
std::pair<std::size_t, std::size_t> rowsAround(const std::vector<detail::ListedRow>& rows,
                                               const detail::ListedRow& row, bool newestFirst) {
    const auto reach = row.duration.value_or(detail::defaultFoldWindowSeconds) + 1;
    if (!(reach < unboundedFoldReach)) return {0, rows.size()};
    const auto margin =
        std::chrono::duration_cast<platform::Date::duration>(std::chrono::duration<double>(reach));
    const auto earliest = row.heardAt - margin;
    const auto latest = row.heardAt + margin;
    // Along the list the times only fall (newest first) or only rise.
    const auto begin = std::ranges::partition_point(rows, [&](const detail::ListedRow& listed) {
        return newestFirst ? listed.heardAt > latest : listed.heardAt < earliest;
    });
    const auto end = std::partition_point(begin, rows.end(), [&](const detail::ListedRow& listed) {
        return newestFirst ? listed.heardAt >= earliest : listed.heardAt <= latest;
    });
    return {static_cast<std::size_t>(begin - rows.begin()), static_cast<std::size_t>(end - rows.begin())};
}

} // namespace

namespace detail {

DedupKey DedupKey::folding(std::string_view title, std::string_view artist) {
    return {fold(title), fold(artist)};
}

std::size_t DedupKeyHash::operator()(const DedupKey& key) const noexcept {
    const std::hash<std::string> hash;
    return hash(key.title) ^ (hash(key.artist) * 31);
}

std::optional<HistoryList> searchedWithin(Database& database, const HistoryList& unsearched,
                                          const HistoryQuery& query) {
    const auto search = plintha::trimmed(query.searchText);
    if (search.empty() || sortsBySong(query)) return std::nullopt;
    std::unordered_set<UUID> matching;
    const ListenStatement statement{std::string(searchedTracks),
                                    platform::StatementArguments(3, searchPattern(search))};
    database.forEachRow(statement.sql, statement.arguments, [&](const platform::ColumnReader& columns) {
        matching.insert(decoded(uuidAt(columns, 0), statement));
    });
    HistoryList list;
    for (const auto& row : unsearched.rows) {
        if (matching.contains(row.trackID)) list.rows.push_back(row);
    }
    for (const auto& row : unsearched.foldedAway) {
        if (matching.contains(row.trackID)) list.foldedAway.push_back(row);
    }
    return list;
}

std::optional<HistoryList> withListens(Database& database, const HistoryList& listed,
                                       const HistoryQuery& query, const std::optional<DateRange>& range,
                                       const std::vector<UUID>& listenIDs) {
    if (query.sort.column != HistorySortColumn::heardAt) return std::nullopt;
    const bool newestFirst = query.sort.direction == SortOrder::reverse;
    const auto before = [newestFirst](const ListedRow& left, const ListedRow& right) {
        return heardBefore(left, right, newestFirst);
    };
    // The search is asked of each new listen's track alone: as a condition of the listen request
    // it would fold every track for one listen.
    const auto search = plintha::trimmed(query.searchText);
    auto unsearched = query;
    unsearched.searchText.clear();
    const auto trackMatches = [&](const UUID& trackID) {
        if (search.empty()) return true;
        auto arguments = platform::StatementArguments(3, searchPattern(search));
        arguments.push_back(platform::toDatabaseValue(trackID));
        return database.fetchOne(fmt::format("SELECT id FROM ({}) WHERE id = ?", searchedTracks), arguments)
            .has_value();
    };
    std::vector<ListedRow> rowsOfTracks;
    std::unordered_set<UUID> tracks;
    for (const auto& listenID : listenIDs) {
        const auto statement = historyListenRequest(unsearched, range, listedColumns, listenID);
        for (const auto& row : database.fetchAll(statement.sql, statement.arguments)) {
            auto listed = listedRow(row);
            if (!trackMatches(listed.trackID)) continue;
            tracks.insert(listed.trackID);
            rowsOfTracks.push_back(std::move(listed));
        }
    }
    auto list = listed;
    if (rowsOfTracks.empty()) return list;

    // Folding never crosses tracks: the rows of the new listens' tracks are folded again among
    // themselves and merged back into the rest, which stays as it was.
    std::vector<ListedRow> rest;
    rest.reserve(list.rows.size());
    for (const auto& row : list.rows)
        (tracks.contains(row.trackID) ? rowsOfTracks : rest).push_back(row);
    std::vector<ListedRow> foldedAway;
    for (const auto& row : list.foldedAway)
        (tracks.contains(row.trackID) ? rowsOfTracks : foldedAway).push_back(row);
    for (auto& row : rowsOfTracks)
        row.hasFoldedImport = false;
    std::ranges::sort(rowsOfTracks, before);
    foldShazamDuplicates(
        rowsOfTracks, [](ListedRow& local) { local.hasFoldedImport = true; },
        [&](const ListedRow& imported) { foldedAway.push_back(imported); });
    list.rows.clear();
    std::ranges::merge(rest, rowsOfTracks, std::back_inserter(list.rows), before);
    list.foldedAway = std::move(foldedAway);
    return list;
}

SearchedTracks searchedTrackTexts(Database& database,
                                  const std::optional<std::vector<std::int64_t>>& rowids) {
    ListenStatement statement{"SELECT id, title, artist, album_title, duration FROM tracks", {}};
    if (rowids) statement.sql += fmt::format(" WHERE rowid IN ({})", fmt::join(*rowids, ", "));
    SearchedTracks tracks;
    database.forEachRow(statement.sql, statement.arguments, [&](const platform::ColumnReader& columns) {
        tracks.insert_or_assign(
            decoded(uuidAt(columns, 0), statement),
            SearchedTrack{.title = fold(columns.text(1)),
                          .artist = fold(columns.text(2)),
                          .album = fold(columns.text(3)),
                          .duration = columns.isNull(4) ? std::nullopt : std::optional(columns.real(4))});
    });
    return tracks;
}

MatchingTracks tracksMatching(const SearchedTracks& tracks, std::string_view trimmedSearch) {
    // The SQL search's LIKE '%text%' over folded texts: the folded text anywhere in them.
    const auto text = fold(trimmedSearch);
    MatchingTracks matching;
    for (const auto& [id, track] : tracks) {
        if (track.title.find(text) != std::string::npos || track.artist.find(text) != std::string::npos ||
            track.album.find(text) != std::string::npos) {
            matching.tracks.insert(id);
            matching.shown += track.shown;
        }
    }
    return matching;
}

void keepCounts(Database& database, SearchedTracks& tracks) {
    for (auto& [id, track] : tracks)
        track.plays = track.shown = 0;
    const ListenStatement statement{
        "SELECT track_id, plays, plays - folded_imports FROM history_track_counts", {}};
    database.forEachRow(statement.sql, statement.arguments, [&](const platform::ColumnReader& columns) {
        // Listens whose track is gone are in no list, as the join leaves them out.
        if (const auto track = tracks.find(decoded(uuidAt(columns, 0), statement)); track != tracks.end()) {
            track->second.plays = columns.integer(1);
            track->second.shown = columns.integer(2);
        }
    });
}

namespace {

// Each track with a listen, once; a track that is gone is left out, as the join leaves it out.
void forEachCountedTrack(
    Database& database, const SearchedTracks& tracks, std::string_view columns,
    const std::function<void(const UUID&, const SearchedTrack&, const platform::ColumnReader&)>& body) {
    const ListenStatement statement{fmt::format("SELECT track_id, {} FROM history_track_counts", columns),
                                    {}};
    database.forEachRow(statement.sql, statement.arguments, [&](const platform::ColumnReader& row) {
        const auto trackID = decoded(uuidAt(row, 0), statement);
        if (const auto track = tracks.find(trackID); track != tracks.end()) body(trackID, track->second, row);
    });
}

} // namespace

namespace {

// The plays sort of every listen, from the kept newest listen and play count of each track.
std::vector<ListedRow> keptNewestListens(Database& database, const HistoryQuery& query,
                                         const SearchedTracks& tracks,
                                         std::unordered_map<UUID, DedupKey>& songOfTrack) {
    const auto search = plintha::trimmed(query.searchText);
    std::optional<std::unordered_set<UUID>> matching;
    if (!search.empty()) matching = tracksMatching(tracks, search).tracks;
    const ListenStatement statement{"the kept newest listens of the tracks", {}};
    std::vector<ListedRow> rows;
    forEachCountedTrack(
        database, tracks, "plays, newest_listen_id, newest_heard_at, newest_source",
        [&](const UUID& trackID, const SearchedTrack& track, const platform::ColumnReader& columns) {
            if (matching && !matching->contains(trackID)) return;
            const auto storedTime = columns.text(3);
            rows.push_back({.id = decoded(uuidAt(columns, 2), statement),
                            .trackID = trackID,
                            .heardAt = decoded(platform::StoredDate::parse(storedTime), statement),
                            .duration = track.duration,
                            .playCount = columns.integer(1),
                            .source = decoded(fromRawValue<ListenSource>(columns.text(4)), statement),
                            .storedWithMilliseconds = hasMilliseconds(storedTime)});
            songOfTrack.emplace(trackID, DedupKey{track.title, track.artist});
        });
    std::ranges::sort(
        rows, [](const ListedRow& left, const ListedRow& right) { return heardBefore(left, right, true); });
    return rows;
}

} // namespace

std::int64_t songsWithListens(const SearchedTracks& tracks) {
    const auto hash = [](const SearchedTrack* track) {
        const std::hash<std::string> text;
        return text(track->title) ^ (text(track->artist) * 31);
    };
    const auto sameSong = [](const SearchedTrack* left, const SearchedTrack* right) {
        return left->title == right->title && left->artist == right->artist;
    };
    std::unordered_set<const SearchedTrack*, decltype(hash), decltype(sameSong)> songs(tracks.size(), hash,
                                                                                       sameSong);
    for (const auto& [id, track] : tracks) {
        if (track.plays > 0) songs.insert(&track);
    }
    return static_cast<std::int64_t>(songs.size());
}

bool readsInWindows(const HistoryQuery& query) {
    return query.sort.column == HistorySortColumn::heardAt &&
           query.timeWindow == HistoryTimeWindow::allTime && query.sourceFilter == HistorySourceFilter::all &&
           query.notScrobbledTo.empty();
}

namespace {

// A statement prepared when it first runs, so that a read that may run it for many tracks or
// none prepares it once at most.
class LazyStatement {
public:
    LazyStatement(Database& database, std::string sql) : database_(&database), sql_(std::move(sql)) {}

    platform::Statement& operator*() {
        if (!statement_) statement_ = database_->makeStatement(sql_);
        return *statement_;
    }
    platform::Statement* operator->() { return &**this; }

private:
    Database* database_;
    std::string sql_;
    std::optional<platform::Statement> statement_;
};

// The statements of nearbyListens.
struct NearbyStatements {
    LazyStatement bounded;
    LazyStatement all;
};

// The listens of one kept track heard within `reach` seconds of `earliest` and `latest`, in list
// order; beyond unboundedFoldReach, all of them.
std::vector<ListedRow> nearbyListens(NearbyStatements& statements, const UUID& track,
                                     const std::optional<double>& duration, platform::Date earliest,
                                     platform::Date latest, double reach, bool newestFirst) {
    std::vector<platform::Row> fetched;
    if (reach < unboundedFoldReach) {
        const auto margin =
            std::chrono::duration_cast<platform::Date::duration>(std::chrono::duration<double>(reach));
        statements.bounded->bind(track, platform::StoredDate::format(earliest - margin),
                                 platform::StoredDate::format(latest + margin));
        fetched = statements.bounded->fetchAll();
    } else {
        statements.all->bind(track);
        fetched = statements.all->fetchAll();
    }
    std::vector<ListedRow> rows;
    for (const auto& row : fetched) {
        rows.push_back(listedRow(row));
        rows.back().duration = duration;
    }
    std::ranges::sort(rows, [newestFirst](const ListedRow& left, const ListedRow& right) {
        return heardBefore(left, right, newestFirst);
    });
    return rows;
}

bool hasFoldedImports(Database& database, const UUID& track) {
    return database.fetchScalar<bool>(
        "SELECT EXISTS (SELECT 1 FROM history_track_counts WHERE track_id = ? AND folded_imports > 0)",
        track);
}

// The statements of nearbyListens; the duration, which listedRow reads last, is the kept track's.
NearbyStatements nearbyStatements(Database& database) {
    const std::string listens = "SELECT l.id, l.track_id, l.recognized_at, l.source, NULL FROM listens l "
                                "WHERE l.track_id = ?";
    return {.bounded = {database, listens + " AND l.recognized_at >= ? AND l.recognized_at <= ?"},
            .all = {database, listens}};
}

// How markFoldedImports learns which tracks have folded imports: from the file, or from the kept
// counts when they are in step with it.
enum class FoldedImportCounts { read, kept };

// Marks the local rows of a window that an imported listen folds into. Folding stays within a
// track and within the track's duration (or 60 seconds), and the local row an import folds into
// is at most that far from it, so the listens of the window's tracks within twice the widest
// duration around the window decide it, folded in list order as the whole list folds them.
void markFoldedImports(Database& database, const SearchedTracks& kept, std::vector<ListedRow>& rows,
                       bool newestFirst, FoldedImportCounts counts, NearbyStatements& statements) {
    std::unordered_set<UUID> tracks;
    double reach = 0;
    for (const auto& row : rows) {
        if (row.source != ListenSource::localRecognition) continue;
        tracks.insert(row.trackID);
        reach = std::max(reach, 2 * row.duration.value_or(defaultFoldWindowSeconds) + 1);
    }
    // Only a track with a folded import has a local row that gains one.
    std::erase_if(tracks, [&](const UUID& track) {
        if (counts == FoldedImportCounts::kept) return kept.at(track).shown == kept.at(track).plays;
        return !hasFoldedImports(database, track);
    });
    if (tracks.empty()) return;
    const auto [earliest, latest] = std::ranges::minmax(rows, {}, &ListedRow::heardAt);
    std::unordered_set<UUID> gained;
    for (const auto& track : tracks) {
        auto nearby = nearbyListens(statements, track, kept.at(track).duration, earliest.heardAt,
                                    latest.heardAt, reach, newestFirst);
        foldShazamDuplicates(nearby, [&](ListedRow& local) { gained.insert(local.id); });
    }
    for (auto& row : rows)
        row.hasFoldedImport = gained.contains(row.id);
}

// Calls `visit` with each row of a list that reads in windows, from `anchor` on (from the start
// without one) in list order, until it returns false. The row's duration is its track's.
void forEachWindowRow(Database& database, const HistoryQuery& query, const SearchedTracks& tracks,
                      const std::unordered_set<UUID>* matching, const std::optional<WindowAnchor>& anchor,
                      const std::function<bool(const ListedRow&, std::string_view storedTime)>& visit) {
    const bool newestFirst = query.sort.direction == SortOrder::reverse;
    // Read in the order of the time index, so that reading stops after the window instead of
    // sorting every listen; the tracks come from the kept ones instead of a join per listen. The
    // anchor's time bounds the index range; rows of its time before it are skipped below.
    ListenStatement statement{
        fmt::format("SELECT l.id, l.track_id, l.recognized_at, l.source, CASE WHEN l.source = "
                    "'shazamLibraryImport' THEN EXISTS (SELECT 1 FROM history_folded_imports f WHERE "
                    "f.listen_id = l.id) ELSE 0 END FROM listens l{} "
                    "ORDER BY l.recognized_at {}, l.id ASC",
                    anchor ? fmt::format(" WHERE l.recognized_at {} ?", newestFirst ? "<=" : ">=") : "",
                    newestFirst ? "DESC" : "ASC"),
        {}};
    if (anchor) statement.arguments.push_back(platform::toDatabaseValue(anchor->heardAt));
    database.forEachRowWhile(statement.sql, statement.arguments, [&](const platform::ColumnReader& columns) {
        const auto id = decoded(uuidAt(columns, 0), statement);
        const auto storedTime = columns.text(2);
        if (anchor && storedTime == anchor->heardAt && id < anchor->id) return true;
        if (columns.integer(4) != 0) return true;
        const auto trackID = decoded(uuidAt(columns, 1), statement);
        if (matching != nullptr && !matching->contains(trackID)) return true;
        // A listen whose track is gone is in no list, as the join leaves it out.
        const auto track = tracks.find(trackID);
        if (track == tracks.end()) return true;
        return visit({.id = id,
                      .trackID = trackID,
                      .heardAt = decoded(platform::StoredDate::parse(storedTime), statement),
                      .duration = track->second.duration,
                      .source = decoded(fromRawValue<ListenSource>(columns.text(3)), statement),
                      .storedWithMilliseconds = hasMilliseconds(storedTime)},
                     storedTime);
    });
}

} // namespace

ListWindow readWindow(Database& database, const HistoryQuery& query, const SearchedTracks& tracks,
                      const std::unordered_set<UUID>* matching, std::int64_t anchorOffset,
                      const std::optional<WindowAnchor>& anchor, std::int64_t offset, std::int64_t count) {
    ListWindow window;
    auto index = anchorOffset;
    forEachWindowRow(database, query, tracks, matching, anchor,
                     [&](const ListedRow& row, std::string_view storedTime) {
                         if (index == offset + count) {
                             window.next = WindowAnchor{std::string(storedTime), row.id};
                             return false;
                         }
                         if (index >= offset) {
                             if (index == offset)
                                 window.first = WindowAnchor{std::string(storedTime), row.id};
                             window.rows.push_back(row);
                         }
                         ++index;
                         return true;
                     });
    auto statements = nearbyStatements(database);
    markFoldedImports(database, tracks, window.rows, query.sort.direction == SortOrder::reverse,
                      FoldedImportCounts::read, statements);
    return window;
}

std::optional<HistoryRowLookupResult> windowedLookup(Database& database, const HistoryQuery& query,
                                                     const SearchedTracks& tracks,
                                                     const std::unordered_set<UUID>* matching,
                                                     WindowAnchors& anchors, const UUID& listenID) {
    const auto listen = database.fetchOne("SELECT l.id, l.track_id, l.recognized_at, l.source, NULL, EXISTS "
                                          "(SELECT 1 FROM history_folded_imports f "
                                          "WHERE f.listen_id = l.id) FROM listens l WHERE l.id = ?",
                                          listenID);
    if (!listen) return std::nullopt;
    const auto shown = listedRow(*listen);
    const auto track = tracks.find(shown.trackID);
    if (track == tracks.end() || (matching != nullptr && !matching->contains(shown.trackID)))
        return std::nullopt;
    // A folded import shows through the local row it folds into: the nearest local listen of its
    // track within the duration, the earlier in the list on a tie.
    auto target = shown.id;
    if (listen->get<bool>(5)) {
        auto statements = nearbyStatements(database);
        const auto reach = track->second.duration.value_or(defaultFoldWindowSeconds) + 1;
        const auto nearby = nearbyListens(statements, shown.trackID, track->second.duration, shown.heardAt,
                                          shown.heardAt, reach, query.sort.direction == SortOrder::reverse);
        std::vector<std::size_t> locals;
        for (std::size_t index = 0; index < nearby.size(); ++index) {
            if (nearby[index].source == ListenSource::localRecognition) locals.push_back(index);
        }
        const auto local = foldTarget(nearby, locals, shown.heardAt);
        if (!local) return std::nullopt;
        target = nearby[*local].id;
    }
    const auto targetTime = database.fetchScalar<std::optional<std::string>>(
        "SELECT recognized_at FROM listens WHERE id = ?", target);
    if (!targetTime) return std::nullopt;
    // The anchors' offsets follow list order, so the last anchor not past the target is the
    // nearest start.
    const bool newestFirst = query.sort.direction == SortOrder::reverse;
    const auto notPastTarget = [&](const WindowAnchor& anchor) {
        if (anchor.heardAt != *targetTime)
            return newestFirst ? anchor.heardAt > *targetTime : anchor.heardAt < *targetTime;
        return !(target < anchor.id);
    };
    std::int64_t index = 0;
    std::optional<WindowAnchor> start;
    for (const auto& [offset, anchor] : anchors) {
        if (!notPastTarget(anchor)) break;
        index = offset;
        start = anchor;
    }
    std::optional<HistoryRowLookupResult> found;
    forEachWindowRow(database, query, tracks, matching, start,
                     [&](const ListedRow& row, std::string_view storedTime) {
                         if (index % anchorSpacing == 0)
                             anchors.try_emplace(index, WindowAnchor{std::string(storedTime), row.id});
                         if (row.id == target) {
                             found = HistoryRowLookupResult{index, row.id};
                             return false;
                         }
                         ++index;
                         return true;
                     });
    return found;
}

bool readsByText(const HistoryQuery& query) {
    const auto column = query.sort.column;
    return (column == HistorySortColumn::title || column == HistorySortColumn::artist ||
            column == HistorySortColumn::album) &&
           query.timeWindow == HistoryTimeWindow::allTime && query.sourceFilter == HistorySourceFilter::all &&
           query.notScrobbledTo.empty();
}

TrackGroups tracksInTextOrder(Database& database, HistorySortColumn column) {
    const auto text = column == HistorySortColumn::title    ? "title"
                      : column == HistorySortColumn::artist ? "artist"
                                                            : "IFNULL(album_title, '')";
    // The ranks of the collation's ORDER BY: tracks of one rank are the peers the list orders by time.
    const ListenStatement statement{
        fmt::format("SELECT id, DENSE_RANK() OVER (ORDER BY {} COLLATE {}) AS rank FROM tracks ORDER BY rank",
                    text, platform::localizedCaseInsensitiveCollation),
        {}};
    TrackGroups groups;
    std::int64_t rank = 0;
    database.forEachRow(statement.sql, statement.arguments, [&](const platform::ColumnReader& columns) {
        if (groups.empty() || columns.integer(1) != rank) {
            groups.emplace_back();
            rank = columns.integer(1);
        }
        groups.back().push_back(decoded(uuidAt(columns, 0), statement));
    });
    return groups;
}

namespace {

// The listens of `track`, newest first (the order of a text sort within a group), before its
// imports are folded.
std::vector<ListedRow> listensOfTrack(Database& database, const SearchedTracks& tracks, const UUID& track) {
    std::vector<ListedRow> rows;
    for (const auto& row : database.fetchAll(
             "SELECT l.id, l.track_id, l.recognized_at, l.source, NULL FROM listens l WHERE l.track_id = ?",
             track)) {
        rows.push_back(listedRow(row));
        rows.back().duration = tracks.at(track).duration;
    }
    std::ranges::sort(
        rows, [](const ListedRow& left, const ListedRow& right) { return heardBefore(left, right, true); });
    return rows;
}

// The statements a read of a text sort's groups runs for each track or listen, each prepared once
// per read instead of once per group.
struct GroupStatements {
    LazyStatement timesOfTrack;
    LazyStatement foldedOfTrack;
    LazyStatement idOfListen;
    LazyStatement listenAt;
    NearbyStatements nearby;
};

const std::string listenAtSQL =
    "SELECT l.id, l.track_id, l.recognized_at, l.source FROM listens l WHERE l.rowid = ?";

GroupStatements groupStatements(Database& database) {
    return {.timesOfTrack = {database, "SELECT recognized_at, rowid FROM listens WHERE track_id = ?"},
            .foldedOfTrack = {database, "SELECT l.rowid FROM history_folded_imports f "
                                        "JOIN listens l ON l.id = f.listen_id WHERE f.track_id = ?"},
            .idOfListen = {database, "SELECT id FROM listens WHERE rowid = ?"},
            .listenAt = {database, listenAtSQL},
            .nearby = nearbyStatements(database)};
}

// A listen of a group as the group's order needs it.
struct OrderedListen {
    std::string heardAt;
    std::int64_t rowid = 0;
    // Read only for listens of equal times, which the list orders by id.
    std::optional<UUID> id;
};

// The rowids of the listens `groupTracks` show, in list order: newest first, then by id. The times
// come from the index of the listens by track and time, without reading their rows, and the kept
// record of folded imports leaves those out, so a group costs little more than its index entries.
std::vector<std::int64_t> groupOrder(GroupStatements& statements, const SearchedTracks& tracks,
                                     const std::unordered_set<UUID>& groupTracks) {
    auto& timesOfTrack = *statements.timesOfTrack;
    std::vector<OrderedListen> listens;
    std::unordered_set<std::int64_t> folded;
    for (const auto& track : groupTracks) {
        timesOfTrack.bind(track);
        timesOfTrack.forEachRow([&](const platform::ColumnReader& columns) {
            listens.push_back(
                {.heardAt = std::string(columns.text(0)), .rowid = columns.integer(1), .id = std::nullopt});
        });
        if (const auto& kept = tracks.at(track); kept.shown == kept.plays) continue;
        statements.foldedOfTrack->bind(track);
        statements.foldedOfTrack->forEachRow(
            [&](const platform::ColumnReader& columns) { folded.insert(columns.integer(0)); });
    }
    std::erase_if(listens, [&](const OrderedListen& listen) { return folded.contains(listen.rowid); });
    std::ranges::sort(listens, std::ranges::greater{}, &OrderedListen::heardAt);
    for (auto run = listens.begin(); run != listens.end();) {
        const auto runEnd = std::find_if(
            run, listens.end(), [&](const OrderedListen& listen) { return listen.heardAt != run->heardAt; });
        if (runEnd - run > 1) {
            for (auto listen = run; listen != runEnd; ++listen) {
                statements.idOfListen->bind(listen->rowid);
                listen->id = statements.idOfListen->fetchOne()->get<UUID>(0);
            }
            std::sort(run, runEnd, [](const OrderedListen& left, const OrderedListen& right) {
                return *left.id < *right.id;
            });
        }
        run = runEnd;
    }
    std::vector<std::int64_t> order;
    order.reserve(listens.size());
    for (const auto& listen : listens)
        order.push_back(listen.rowid);
    return order;
}

// The listens of `rowids` in their order, with the durations of their kept tracks.
std::vector<ListedRow> listensAt(GroupStatements& statements, const SearchedTracks& tracks,
                                 std::span<const std::int64_t> rowids) {
    const ListenStatement statement{listenAtSQL, {}};
    auto& listen = *statements.listenAt;
    std::vector<ListedRow> rows;
    rows.reserve(rowids.size());
    for (const auto rowid : rowids) {
        listen.bind(rowid);
        listen.forEachRow([&](const platform::ColumnReader& columns) {
            const auto storedTime = columns.text(2);
            const auto trackID = decoded(uuidAt(columns, 1), statement);
            rows.push_back({.id = decoded(uuidAt(columns, 0), statement),
                            .trackID = trackID,
                            .heardAt = decoded(platform::StoredDate::parse(storedTime), statement),
                            .duration = tracks.at(trackID).duration,
                            .source = decoded(fromRawValue<ListenSource>(columns.text(3)), statement),
                            .storedWithMilliseconds = hasMilliseconds(storedTime)});
        });
    }
    return rows;
}

// The tracks of `group` that the list shows.
std::unordered_set<UUID> shownTracks(const std::vector<UUID>& group, const SearchedTracks& tracks,
                                     const std::unordered_set<UUID>* matching) {
    std::unordered_set<UUID> shown;
    for (const auto& trackID : group) {
        if (tracks.contains(trackID) && (matching == nullptr || matching->contains(trackID)))
            shown.insert(trackID);
    }
    return shown;
}

// The kept order of the group at `place` in `layout`, null when it is not kept.
const std::vector<std::int64_t>* keptGroup(const TextListLayout& layout, std::size_t place) {
    for (const auto& kept : {&layout.largestRead, &layout.lastRead}) {
        if (kept->place == place) return &kept->order;
    }
    return nullptr;
}

// The order of the group at `place` in `layout`, read whole once and kept while it is the largest
// group read or the last one (the next page is mostly in it).
const std::vector<std::int64_t>& wholeGroup(GroupStatements& statements, const SearchedTracks& tracks,
                                            const TrackGroups& groups,
                                            const std::unordered_set<UUID>* matching, TextListLayout& layout,
                                            std::size_t place) {
    if (const auto* order = keptGroup(layout, place)) return *order;
    auto& kept = !layout.largestRead.place ||
                         layout.listensOfGroups[place] >= layout.listensOfGroups[*layout.largestRead.place]
                     ? layout.largestRead
                     : layout.lastRead;
    kept.order = groupOrder(statements, tracks, shownTracks(groups[layout.groups[place]], tracks, matching));
    kept.place = place;
    return kept.order;
}

// Rows skip up to skip + count of the group at `place` in `layout`: its listens newest first,
// their imports folded.
std::vector<ListedRow> groupRows(Database& database, GroupStatements& statements,
                                 const SearchedTracks& tracks, const TrackGroups& groups,
                                 const std::unordered_set<UUID>* matching, TextListLayout& layout,
                                 std::size_t place, std::int64_t skip, std::int64_t count) {
    const auto groupListens = std::max<std::int64_t>(layout.listensOfGroups[place], 1);
    // Walking the time index costs a row per listen passed, about listens / groupListens of them
    // per row of the group; ordering the group from its tracks' index entries costs one entry per
    // listen of the group, once while the group is kept.
    const auto walked = static_cast<double>(skip + count) * static_cast<double>(layout.listens) /
                        static_cast<double>(groupListens);
    std::vector<ListedRow> rows;
    if (keptGroup(layout, place) == nullptr && walked < static_cast<double>(groupListens)) {
        const auto groupTracks = shownTracks(groups[layout.groups[place]], tracks, matching);
        const HistoryQuery byTime{
            .sort = {.column = HistorySortColumn::heardAt, .direction = SortOrder::reverse}};
        std::int64_t index = 0;
        forEachWindowRow(database, byTime, tracks, &groupTracks, std::nullopt,
                         [&](const ListedRow& row, std::string_view) {
                             if (index++ >= skip) rows.push_back(row);
                             return std::cmp_less(rows.size(), count);
                         });
    } else {
        const auto& order = wholeGroup(statements, tracks, groups, matching, layout, place);
        const auto begin = std::min<std::int64_t>(skip, std::ssize(order));
        const auto end = std::min<std::int64_t>(begin + count, std::ssize(order));
        rows = listensAt(statements, tracks, std::span(order).subspan(begin, end - begin));
    }
    markFoldedImports(database, tracks, rows, true, FoldedImportCounts::kept, statements.nearby);
    return rows;
}

} // namespace

TextListLayout textListLayout(const HistoryQuery& query, const SearchedTracks& tracks,
                              const TrackGroups& groups, const std::unordered_set<UUID>* matching) {
    TextListLayout layout;
    for (const auto& [id, track] : tracks)
        layout.listens += track.plays;
    std::int64_t start = 0;
    const auto add = [&](std::size_t index) {
        std::int64_t shown = 0;
        std::int64_t listens = 0;
        for (const auto& trackID : groups[index]) {
            const auto track = tracks.find(trackID);
            if (track == tracks.end() || (matching != nullptr && !matching->contains(trackID))) continue;
            shown += track->second.shown;
            listens += track->second.plays;
        }
        if (shown == 0) return;
        layout.starts.push_back(start);
        layout.groups.push_back(index);
        layout.listensOfGroups.push_back(listens);
        start += shown;
    };
    for (std::size_t index = 0; index < groups.size(); ++index)
        add(query.sort.direction == SortOrder::forward ? index : groups.size() - 1 - index);
    layout.rows = start;
    return layout;
}

std::vector<ListedRow> readTextWindow(Database& database, const SearchedTracks& tracks,
                                      const TrackGroups& groups, const std::unordered_set<UUID>* matching,
                                      TextListLayout& layout, std::int64_t offset, std::int64_t count) {
    std::vector<ListedRow> rows;
    if (offset >= layout.rows) return rows;
    // The last group starting at or before the offset.
    auto place =
        static_cast<std::size_t>(std::ranges::upper_bound(layout.starts, offset) - layout.starts.begin() - 1);
    auto statements = groupStatements(database);
    for (; place < layout.groups.size() && std::ssize(rows) < count; ++place) {
        const auto wanted = offset + std::ssize(rows);
        auto read = groupRows(database, statements, tracks, groups, matching, layout, place,
                              wanted - layout.starts[place], count - std::ssize(rows));
        rows.insert(rows.end(), read.begin(), read.end());
    }
    return rows;
}

std::optional<HistoryRowLookupResult> textLookup(Database& database, const SearchedTracks& tracks,
                                                 const TrackGroups& groups,
                                                 const std::unordered_set<UUID>* matching,
                                                 TextListLayout& layout, const UUID& listenID) {
    const auto listen = database.fetchOne("SELECT rowid, track_id FROM listens WHERE id = ?", listenID);
    if (!listen) return std::nullopt;
    const auto trackID = listen->get<UUID>(1);
    if (!tracks.contains(trackID) || (matching != nullptr && !matching->contains(trackID)))
        return std::nullopt;
    for (std::size_t place = 0; place < layout.groups.size(); ++place) {
        const auto& group = groups[layout.groups[place]];
        if (std::ranges::find(group, trackID) == group.end()) continue;
        auto statements = groupStatements(database);
        const auto& order = wholeGroup(statements, tracks, groups, matching, layout, place);
        auto target = listenID;
        auto targetRowid = listen->get<std::int64_t>(0);
        if (std::ranges::find(order, targetRowid) == order.end()) {
            // An import that folded shows through the local row it folds into.
            auto listens = listensOfTrack(database, tracks, trackID);
            std::optional<UUID> gaining;
            foldShazamDuplicates(
                listens, [&](ListedRow& local) { gaining = local.id; },
                [&](const ListedRow& imported) {
                    if (imported.id == listenID) target = *gaining;
                });
            if (target == listenID) return std::nullopt;
            targetRowid =
                database.fetchScalar<std::int64_t>("SELECT rowid FROM listens WHERE id = ?", target);
        }
        const auto row = std::ranges::find(order, targetRowid);
        if (row == order.end()) return std::nullopt;
        return HistoryRowLookupResult{layout.starts[place] + (row - order.begin()), target};
    }
    return std::nullopt;
}

std::optional<DateRange> queryDateRange(const HistoryQuery& query) {
    if (query.timeWindow == HistoryTimeWindow::allTime) return std::nullopt;
    const auto now = platform::dependency<platform::DateGeneratorKey>().now();
    return dateRange(query.timeWindow, now, *currentCalendar());
}

HistoryList historyList(Database& database, const HistoryQuery& query, const std::optional<DateRange>& range,
                        ListBuild build, const SearchedTracks* tracks) {
    const bool bySong = sortsBySong(query);
    HistoryList list;
    if (build == ListBuild::fast && bySong) {
        // The kept newest listen of a track is the one that passes a query of every listen.
        const bool everyListen =
            !range && query.sourceFilter == HistorySourceFilter::all && query.notScrobbledTo.empty();
        const auto newest = tracks != nullptr && everyListen
                                ? keptNewestListens(database, query, *tracks, list.songOfTrack)
                                : newestListensOfTracks(database, query, range, list.songOfTrack);
        std::unordered_map<UUID, std::int64_t> counts;
        for (const auto& row : newest)
            counts.emplace(row.trackID, row.playCount);
        list.rows = groupRowsByTrack(newest, list.songOfTrack, counts, query.sort.direction);
    } else if (build == ListBuild::fast && query.sort.column == HistorySortColumn::heardAt) {
        list.rows = listensInTimeOrder(database, query, range);
    } else {
        const auto statement = historyListenRequest(query, range, bySong ? listedSongColumns : listedColumns);
        const auto fetched = database.fetchAll(statement.sql, statement.arguments);
        list.rows.reserve(fetched.size());
        for (const auto& row : fetched) {
            list.rows.push_back(listedRow(row));
            if (bySong && !list.songOfTrack.contains(list.rows.back().trackID)) {
                list.songOfTrack.emplace(list.rows.back().trackID,
                                         DedupKey::folding(row.get<std::string>(5), row.get<std::string>(6)));
            }
        }
        if (bySong) {
            const auto counts = playCounts(database, distinctTrackIDs(list.rows));
            list.rows = groupRowsByTrack(list.rows, list.songOfTrack, counts, query.sort.direction);
        }
    }
    foldShazamDuplicates(
        list.rows, [](ListedRow& local) { local.hasFoldedImport = true; },
        [&](const ListedRow& imported) { list.foldedAway.push_back(imported); });
    return list;
}

} // namespace detail

std::vector<HistoryListenRow> historyPage(TrackDatabase& database, const HistoryQuery& query,
                                          std::int64_t page, std::int64_t pageSize) {
    std::int64_t offset = 0;
    if (pageSize <= 0 || page < 0) return {};
    // No list is that long.
    if (__builtin_mul_overflow(page, pageSize, &offset)) return {};
    return database.dbQueue().read([&](Database& db) -> std::vector<HistoryListenRow> {
        // No list is that long either; the count stays within range past the offset.
        const auto count = std::min(pageSize, std::numeric_limits<std::int64_t>::max() - offset);
        return historyRows(db, database.historyLists().rows(db, query, offset, count), sortsBySong(query));
    });
}

std::optional<HistoryRowLookupResult> historyRowLookup(TrackDatabase& database, const HistoryQuery& query,
                                                       const UUID& listenID) {
    return database.dbQueue().read([&](Database& db) -> std::optional<HistoryRowLookupResult> {
        if (detail::readsInWindows(query) || detail::readsByText(query))
            return database.historyLists().lookup(db, query, listenID);
        const auto list = database.historyLists().list(db, query);
        const auto& rows = list->rows;
        const auto rowAt = [&](std::size_t index) {
            return HistoryRowLookupResult{static_cast<std::int64_t>(index), rows[index].id};
        };
        const auto firstRow = [&](const auto& matches) -> std::optional<HistoryRowLookupResult> {
            const auto found = std::ranges::find_if(rows, matches);
            if (found == rows.end()) return std::nullopt;
            return rowAt(static_cast<std::size_t>(found - rows.begin()));
        };
        const bool inTimeOrder = query.sort.column == HistorySortColumn::heardAt;
        const bool newestFirst = query.sort.direction == SortOrder::reverse;
        std::optional<detail::ListedRow> keyed;
        if (inTimeOrder) {
            // The time sort finds the listen by its place in the order instead of reading every row.
            if (const auto row = db.fetchOne(fmt::format("SELECT {} FROM listens l JOIN tracks t ON t.id = "
                                                         "l.track_id WHERE l.id = ?",
                                                         listedColumns),
                                             listenID))
                keyed = listedRow(*row);
            if (!keyed) return std::nullopt;
            const auto place =
                std::ranges::lower_bound(rows, *keyed, [&](const auto& left, const auto& right) {
                    return heardBefore(left, right, newestFirst);
                });
            if (place != rows.end() && place->id == listenID)
                return rowAt(static_cast<std::size_t>(place - rows.begin()));
        } else if (auto own = firstRow([&](const detail::ListedRow& row) { return row.id == listenID; })) {
            return own;
        }

        const auto statement = historyListenRequest(query, detail::queryDateRange(query), "l.*", listenID);
        const auto listen = fetchRecord<ListenEvent>(db, statement.sql, statement.arguments);
        if (!listen) return std::nullopt;
        if (!sortsBySong(query)) {
            // Only an imported listen folded into a local one has no row of its own here; in the
            // time sort the rows it can fold into are within its track's duration of it.
            auto [begin, end] = std::pair(std::size_t{0}, rows.size());
            if (keyed) std::tie(begin, end) = rowsAround(rows, *keyed, newestFirst);
            std::vector<std::size_t> localRowsOfTrack;
            for (auto index = begin; index < end; ++index) {
                if (rows[index].trackID == listen->trackID &&
                    rows[index].source == ListenSource::localRecognition)
                    localRowsOfTrack.push_back(index);
            }
            if (const auto target = detail::foldTarget(rows, localRowsOfTrack, listen->recognizedAt))
                return rowAt(*target);
            return firstRow([&](const detail::ListedRow& row) { return row.trackID == listen->trackID; });
        }
        const auto track = fetchRecord<Track>(db, "SELECT * FROM tracks WHERE id = ?",
                                              platform::makeStatementArguments(listen->trackID));
        if (!track) return std::nullopt;
        const auto song = detail::DedupKey::folding(track->title, track->artist);
        return firstRow(
            [&](const detail::ListedRow& row) { return list->songOfTrack.at(row.trackID) == song; });
    });
}

std::optional<HistoryListenRow> historyRow(TrackDatabase& database, const UUID& listenID) {
    return database.dbQueue().read([&](Database& db) -> std::optional<HistoryListenRow> {
        const auto listen = fetchRecord<ListenEvent>(db, "SELECT * FROM listens WHERE id = ?",
                                                     platform::makeStatementArguments(listenID));
        if (!listen) return std::nullopt;
        const detail::ListedRow listed{.id = listen->id,
                                       .trackID = listen->trackID,
                                       .heardAt = listen->recognizedAt,
                                       .source = listen->source};
        auto rows = historyRows(db, std::span(&listed, 1), false);
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    });
}

} // namespace orvell
