#pragma once

#include "core/database/HistoryQuery.h"
#include "core/database/HistoryRowLookupResult.h"
#include "core/database/HistoryTimeWindow.h"
#include "core/database/ListenSource.h"
#include "platform/database/Database.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Shared by the history queries and the history totals; not for other callers.
namespace orvell::detail {

// One song: tracks whose folded titles and folded artists are equal.
struct DedupKey {
    std::string title;
    std::string artist;

    static DedupKey folding(std::string_view title, std::string_view artist);

    friend bool operator==(const DedupKey&, const DedupKey&) = default;
};

struct DedupKeyHash {
    std::size_t operator()(const DedupKey& key) const noexcept;
};

// A row of the History list while it is built: only what ordering, grouping and folding need.
// The list can hold every listen, so the rows stay small; a page fills in the rest of its rows.
struct ListedRow {
    platform::UUID id{};
    platform::UUID trackID{};
    platform::Date heardAt{};
    // Seconds.
    std::optional<double> duration{};
    // Set in the plays sort only: the song's play count.
    std::int64_t playCount = 0;
    ListenSource source = ListenSource::localRecognition;
    bool hasFoldedImport = false;
    // False for a time stored without milliseconds (the form SQLite's CURRENT_TIMESTAMP writes),
    // which sorts before the same time stored with them.
    bool storedWithMilliseconds = true;

    friend bool operator==(const ListedRow&, const ListedRow&) = default;
};

struct HistoryList {
    // Sorted, grouped by song in the plays sort, with Shazam duplicates folded.
    std::vector<ListedRow> rows;
    // In the plays sort, the song of every track in the list.
    std::unordered_map<platform::UUID, DedupKey> songOfTrack;
    // The imported rows folded into local rows, kept so that their track can be folded again.
    std::vector<ListedRow> foldedAway;

    friend bool operator==(const HistoryList&, const HistoryList&) = default;
};

// The range of the query's time window around the current date, in the user's calendar.
std::optional<DateRange> queryDateRange(const HistoryQuery& query);

// The list of `query` cut from `unsearched`, the list of the same query without its search text:
// searching keeps or drops all listens of a track, and folding never crosses tracks, so the rows
// that stay are those of the searched list. nullopt when that does not hold: no search text, or
// the plays sort, whose songs can span tracks that match and tracks that do not.
std::optional<HistoryList> searchedWithin(platform::Database& database, const HistoryList& unsearched,
                                          const HistoryQuery& query);

// `list` with the listens `listenIDs`, stored since it was built, that pass the query, their tracks
// folded again. nullopt where a list cannot follow new listens: in every sort but heardAt, where a
// new listen's place depends on SQLite's collation or on counts.
std::optional<HistoryList> withListens(platform::Database& database, const HistoryList& list,
                                       const HistoryQuery& query, const std::optional<DateRange>& range,
                                       const std::vector<platform::UUID>& listenIDs);

// What the history keeps of a track in memory: the folded title, artist and album (empty without
// one), as a search matches them and songs group them, the duration, and (from keepCounts) its
// listens and the rows they give in a list of every listen (the listens less the folded imports).
struct SearchedTrack {
    std::string title;
    std::string artist;
    std::string album;
    std::optional<double> duration;
    std::int64_t plays = 0;
    std::int64_t shown = 0;
};
using SearchedTracks = std::unordered_map<platform::UUID, SearchedTrack>;

// The kept forms of the tracks, of all when `rowids` is nullopt; without counts.
SearchedTracks searchedTrackTexts(platform::Database& database,
                                  const std::optional<std::vector<std::int64_t>>& rowids = std::nullopt);

// Sets the counts of every track from the kept play counts.
void keepCounts(platform::Database& database, SearchedTracks& tracks);

struct MatchingTracks {
    std::unordered_set<platform::UUID> tracks;
    // The rows they give in a list of every listen.
    std::int64_t shown = 0;
};

// The tracks whose title, artist or album holds the folded search text (trimmed, not empty).
MatchingTracks tracksMatching(const SearchedTracks& tracks, std::string_view trimmedSearch);

// The number of distinct songs with at least one listen, from tracks with counts.
std::int64_t songsWithListens(const SearchedTracks& tracks);

// Whether the query's list is read in windows from the listens' time index instead of built
// whole: the heardAt sort of every listen, searched or not, whose folding follows the kept record
// of folded imports (every listen of a track is in the list or none is).
bool readsInWindows(const HistoryQuery& query);

// A row of a list that reads in windows, by its key: where a later read can start.
struct WindowAnchor {
    std::string heardAt;
    platform::UUID id{};

    friend bool operator==(const WindowAnchor&, const WindowAnchor&) = default;
};

// Known rows of a list that reads in windows, by their offset.
using WindowAnchors = std::map<std::int64_t, WindowAnchor>;

struct ListWindow {
    std::vector<ListedRow> rows;
    // The rows at the window's first offset and just past its end, when there are such rows.
    std::optional<WindowAnchor> first;
    std::optional<WindowAnchor> next;
};

// Rows offset up to offset + count of the list of `query` (readsInWindows), read from the row at
// `anchorOffset` (at or before offset), which is `anchor`, or from the start without one.
// `tracks` are the kept tracks; `matching` holds the tracks of the search, null without one.
ListWindow readWindow(platform::Database& database, const HistoryQuery& query, const SearchedTracks& tracks,
                      const std::unordered_set<platform::UUID>* matching, std::int64_t anchorOffset,
                      const std::optional<WindowAnchor>& anchor, std::int64_t offset, std::int64_t count);

// Where the listen shows in a list that reads in windows (see historyRowLookup). It reads from the
// last of `anchors` that comes before the listen, and adds an anchor every anchorSpacing rows it
// passes, so that looking up many listens reads the list about once instead of once each.
std::optional<HistoryRowLookupResult> windowedLookup(platform::Database& database, const HistoryQuery& query,
                                                     const SearchedTracks& tracks,
                                                     const std::unordered_set<platform::UUID>* matching,
                                                     WindowAnchors& anchors, const platform::UUID& listenID);
inline constexpr std::int64_t anchorSpacing = 1000;

// Whether the query's list is read group by group of tracks instead of built whole: the title,
// artist and album sorts of every listen, searched or not. Their order is the order of the tracks
// by that text, and within tracks of equal text the listens newest first, so the kept counts of
// the tracks tell where each group starts.
bool readsByText(const HistoryQuery& query);

// The tracks in the ascending order of a text sort's column (title, artist or album), in groups
// of tracks whose texts the sort holds equal.
using TrackGroups = std::vector<std::vector<platform::UUID>>;
TrackGroups tracksInTextOrder(platform::Database& database, HistorySortColumn column);

// Where the groups of a text sort's list start, for one query: the groups that show rows, in
// list order, with the order of the largest group read whole and of the last one.
struct TextListLayout {
    struct KeptGroup {
        std::optional<std::size_t> place;
        // The rowids of the listens the group shows, in list order.
        std::vector<std::int64_t> order;
    };

    // Indices into the query's TrackGroups, the offset of each one's first row and its listens.
    std::vector<std::size_t> groups;
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> listensOfGroups;
    // The list's rows, and the listens of every kept track.
    std::int64_t rows = 0;
    std::int64_t listens = 0;
    KeptGroup largestRead;
    KeptGroup lastRead;
};

// The layout of the list of `query` (readsByText). `tracks` are the kept tracks with their
// counts; `matching` holds the tracks of the search, null without one.
TextListLayout textListLayout(const HistoryQuery& query, const SearchedTracks& tracks,
                              const TrackGroups& groups, const std::unordered_set<platform::UUID>* matching);

// Rows offset up to offset + count of a list that reads by text, from the groups they fall in.
std::vector<ListedRow> readTextWindow(platform::Database& database, const SearchedTracks& tracks,
                                      const TrackGroups& groups,
                                      const std::unordered_set<platform::UUID>* matching,
                                      TextListLayout& layout, std::int64_t offset, std::int64_t count);

// Where the listen shows in a list that reads by text (see historyRowLookup).
std::optional<HistoryRowLookupResult> textLookup(platform::Database& database, const SearchedTracks& tracks,
                                                 const TrackGroups& groups,
                                                 const std::unordered_set<platform::UUID>* matching,
                                                 TextListLayout& layout, const platform::UUID& listenID);

// straightforward has SQLite order and join every listen; fast orders the time sorts in memory.
// Both give the same list.
enum class ListBuild { fast, straightforward };

// Builds the query's list from the database, the time window taken as `range`.
// The fast build reads the plays sort of every listen from the kept newest listens of `tracks`
// when it is given.
HistoryList historyList(platform::Database& database, const HistoryQuery& query,
                        const std::optional<DateRange>& range, ListBuild build = ListBuild::fast,
                        const SearchedTracks* tracks = nullptr);

} // namespace orvell::detail
