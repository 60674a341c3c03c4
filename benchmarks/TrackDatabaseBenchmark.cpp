// The history database at the sizes of long-used installations: 100,000 listens of 10,000 tracks
// and 1,000,000 listens (ten years of all-day listening) of 50,000 tracks; one in ten imported from
// the Shazam library, a third of them published, one track in twenty liked. Each file is generated
// once and kept in the temporary folder ("orvell-history-<listens>.sqlite"); every run works on a
// copy of it, so that its writes leave the kept file as it was. Every benchmark runs at both sizes,
// the smaller first, with only one history open at a time.
#include "BenchmarkFolder.h"
#include "core/database/HistoryList.h"
#include "core/database/TrackDatabase.h"
#include "core/database/TrackDatabaseHistory.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/StoredDate.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvell {
namespace {

struct HistorySize {
    int listens;
    int tracks;
};

constexpr std::array historySizes{HistorySize{100'000, 10'000}, HistorySize{1'000'000, 50'000}};
constexpr std::int64_t pageSize = 100;
// The History window's pages.
constexpr std::int64_t windowPageSize = 50;

constexpr std::array words{"Love", "Night",  "Café",    "Dream", "Fire", "Heart",
                           "Rain", "Crème",  "Summer",  "Light", "Road", "Ocean",
                           "Gold", "Shadow", "Beyoncé", "River", "Star", "Wild"};

platform::UUID randomUUID(std::mt19937_64& random) {
    platform::UUID::Bytes bytes{};
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return platform::UUID(bytes);
}

// The resident memory of the process, in MB.
double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class GeneratedHistory {
public:
    // The history of `size`; the history of the other size is closed first.
    static GeneratedHistory& shared(const HistorySize& size) {
        static std::unique_ptr<GeneratedHistory> history;
        if (!history || history->size_.listens != size.listens) {
            history.reset();
            history.reset(new GeneratedHistory(size));
        }
        return *history;
    }

    const std::filesystem::path& path() const { return path_; }
    TrackDatabase& database() { return *database_; }
    const std::vector<platform::UUID>& tracks() const { return tracks_; }
    // How long the first opening of the working copy took, pending migrations included.
    std::chrono::duration<double, std::milli> firstOpening() const { return firstOpening_; }

    // A commit that changes what the History list shows and leaves the file as it was: every list
    // built so far is stale after it.
    void touchPublications() {
        database_->dbQueue().write([](platform::Database& db) {
            db.execute("INSERT INTO channel_publications (id, listen_id, channel_id, published_at) "
                       "SELECT randomblob(16), id, 'benchmark', recognized_at FROM listens LIMIT 1");
            db.execute("DELETE FROM channel_publications WHERE channel_id = 'benchmark'");
        });
    }

    // A commit that changes a track and leaves the file as it was: what the history keeps of the
    // tracks is read again after it.
    void touchTracks() {
        database_->dbQueue().write([](platform::Database& db) {
            db.execute("UPDATE tracks SET title = title WHERE rowid = (SELECT MIN(rowid) FROM tracks)");
        });
    }

    // A commit that changes a listen and leaves the file as it was: the lists' layouts and the
    // tracks' counts are read again after it, the tracks' texts are kept.
    void touchListens() {
        database_->dbQueue().write([](platform::Database& db) {
            db.execute("UPDATE listens SET source = source WHERE rowid = (SELECT MIN(rowid) FROM listens)");
        });
    }

    // One new listen of a known track, heard now, as a recognition saves it.
    void addListen(std::mt19937_64& random) {
        database_->dbQueue().write([&](platform::Database& db) {
            db.execute("INSERT INTO listens (id, track_id, recognized_at, source) VALUES (?, ?, ?, ?)",
                       randomUUID(random), tracks_[random() % tracks_.size()],
                       platform::StoredDate::format(std::chrono::system_clock::now()), "localRecognition");
        });
    }

private:
    explicit GeneratedHistory(const HistorySize& size)
        : size_(size), path_(directory_.path() / TrackDatabase::fileName) {
        const auto kept = std::filesystem::temp_directory_path() /
                          ("orvell-history-" + std::to_string(size.listens) + ".sqlite");
        if (!std::filesystem::exists(kept)) generate(kept, size);
        std::filesystem::copy_file(kept, path_);
        const auto start = std::chrono::steady_clock::now();
        database_ = TrackDatabase::open(path_);
        firstOpening_ = std::chrono::steady_clock::now() - start;
        tracks_ = database_->dbQueue().read([](platform::Database& db) {
            std::vector<platform::UUID> tracks;
            for (const auto& row : db.fetchAll("SELECT id FROM tracks ORDER BY rowid"))
                tracks.push_back(row.get<platform::UUID>(0));
            return tracks;
        });
    }

    // Writes the file under another name first, so that an interrupted generation leaves no file
    // that a later run would take for a whole one.
    static void generate(const std::filesystem::path& kept, const HistorySize& size) {
        auto partial = kept;
        partial += ".partial";
        std::filesystem::remove(partial);
        {
            const auto database = TrackDatabase::open(partial);
            database->dbQueue().write([&](platform::Database& db) { fill(db, size); });
            database->dbQueue().writeWithoutTransaction(
                [](platform::Database& db) { db.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
        }
        std::filesystem::rename(partial, kept);
        for (const auto* companion : {"-wal", "-shm"}) {
            auto path = partial;
            path += companion;
            std::filesystem::remove(path);
        }
    }

    static void fill(platform::Database& db, const HistorySize& size) {
        std::mt19937_64 random(20240313);
        const auto word = [&] { return std::string(words[random() % words.size()]); };
        const auto start = std::chrono::sys_days(std::chrono::year(2019) / 1 / 1);

        auto insertTrack = db.makeStatement("INSERT INTO tracks (id, title, artist, album_title, duration, "
                                            "first_release_date, first_heard_at) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        std::vector<platform::UUID> tracks;
        for (int index = 0; index < size.tracks; ++index) {
            tracks.push_back(randomUUID(random));
            const std::optional<std::string> album =
                index % 4 == 0 ? std::nullopt : std::optional(word() + " " + word());
            insertTrack.bind(tracks.back(), word() + " " + word() + " " + std::to_string(index),
                             word() + " " + word(), album, 120.0 + static_cast<double>(random() % 300),
                             std::to_string(1960 + index % 60) + "-01-01",
                             platform::StoredDate::format(start));
            insertTrack.execute();
        }

        auto insertListen =
            db.makeStatement("INSERT INTO listens (id, track_id, recognized_at, source) VALUES (?, ?, ?, ?)");
        auto insertPublication = db.makeStatement(
            "INSERT INTO channel_publications (id, listen_id, channel_id, published_at) VALUES (?, ?, ?, ?)");
        // Listens are appended as they are heard, so the table is in time order.
        std::vector<platform::Date> times;
        for (int index = 0; index < size.listens; ++index)
            times.push_back(platform::Date(start) + std::chrono::seconds(random() % (5LL * 365 * 24 * 3600)));
        std::ranges::sort(times);
        for (int index = 0; index < size.listens; ++index) {
            const auto listen = randomUUID(random);
            const auto heardAt = platform::StoredDate::format(times[index]);
            insertListen.bind(listen, tracks[random() % tracks.size()], heardAt,
                              index % 10 == 0 ? "shazamLibraryImport" : "localRecognition");
            insertListen.execute();
            if (index % 3 == 0) {
                insertPublication.bind(randomUUID(random), listen, "lastfm", heardAt);
                insertPublication.execute();
            }
        }

        auto insertLike =
            db.makeStatement("INSERT INTO track_sentiments (track_id, sentiment, set_at) VALUES (?, ?, ?)");
        for (int index = 0; index < size.tracks; index += 20) {
            insertLike.bind(tracks[index], "liked", platform::StoredDate::format(start));
            insertLike.execute();
        }
    }

    HistorySize size_;
    BenchmarkFolder directory_{"track-database-benchmark"};
    std::filesystem::path path_;
    std::unique_ptr<TrackDatabase> database_;
    std::vector<platform::UUID> tracks_;
    std::chrono::duration<double, std::milli> firstOpening_{};
};

HistoryQuery newestFirst() {
    return {.sort = {.column = HistorySortColumn::heardAt, .direction = SortOrder::reverse}};
}

HistoryQuery byPlays() {
    return {.sort = {.column = HistorySortColumn::plays, .direction = SortOrder::reverse}};
}

// The opening of the kept file as it was generated: the time of the migrations that file still
// needs, with the opening sequence around them.
void BM_FirstOpening(benchmark::State& state, const HistorySize& size) {
    const auto& history = GeneratedHistory::shared(size);
    for (auto _ : state)
        state.SetIterationTime(std::chrono::duration<double>(history.firstOpening()).count());
}

void BM_OpenWithNoPendingMigration(benchmark::State& state, const HistorySize& size) {
    const auto& path = GeneratedHistory::shared(size).path();
    for (auto _ : state)
        benchmark::DoNotOptimize(TrackDatabase::open(path));
}

// Page 0 with no list built yet.
void firstPage(benchmark::State& state, const HistorySize& size, const HistoryQuery& query) {
    auto& history = GeneratedHistory::shared(size);
    for (auto _ : state) {
        state.PauseTiming();
        history.touchPublications();
        state.ResumeTiming();
        benchmark::DoNotOptimize(historyPage(history.database(), query, 0, pageSize));
    }
}

void BM_FirstHistoryPage(benchmark::State& state, const HistorySize& size) {
    firstPage(state, size, newestFirst());
}

void BM_FirstHistoryPageByPlays(benchmark::State& state, const HistorySize& size) {
    firstPage(state, size, byPlays());
}

// Page 0 of the text sort given by the argument, with nothing kept of the tracks yet.
void BM_FirstHistoryPageByText(benchmark::State& state, const HistorySize& size) {
    auto& history = GeneratedHistory::shared(size);
    const HistoryQuery query{
        .sort = {.column = allHistorySortColumns.at(static_cast<std::size_t>(state.range(0))),
                 .direction = state.range(1) == 0 ? SortOrder::forward : SortOrder::reverse}};
    for (auto _ : state) {
        state.PauseTiming();
        history.touchTracks();
        state.ResumeTiming();
        benchmark::DoNotOptimize(historyPage(history.database(), query, 0, windowPageSize));
    }
}

void BM_HistorySearch(benchmark::State& state, const HistorySize& size) {
    auto query = newestFirst();
    query.searchText = "beyonce night";
    firstPage(state, size, query);
}

// What the History window reads before it shows its first rows: page 0 and the row count of the
// default query, with no list built yet.
void BM_OpenWindowToFirstPage(benchmark::State& state, const HistorySize& size) {
    auto& history = GeneratedHistory::shared(size);
    for (auto _ : state) {
        state.PauseTiming();
        history.touchPublications();
        state.ResumeTiming();
        benchmark::DoNotOptimize(historyPage(history.database(), newestFirst(), 0, windowPageSize));
        auto count = observeHistoryFilteredCount(history.database(), newestFirst());
        benchmark::DoNotOptimize(count.next(std::stop_token()));
    }
}

// Scrolling: any page after the first, in the sort given by the argument.
void BM_LaterPage(benchmark::State& state, const HistorySize& size) {
    auto& database = GeneratedHistory::shared(size).database();
    const HistoryQuery query{
        .sort = {.column = allHistorySortColumns.at(static_cast<std::size_t>(state.range(0))),
                 .direction = SortOrder::reverse}};
    benchmark::DoNotOptimize(historyPage(database, query, 0, windowPageSize));
    std::int64_t page = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(historyPage(database, query, page, windowPageSize));
        page = page % 900 + 7;
    }
}

// Finding where a listen shows in the album sort (as revealing a listen does), for a listen of the
// largest group: the tracks without an album. The list's layout is read before the timing, the
// group is not.
void BM_TextLookupInLargestGroup(benchmark::State& state, const HistorySize& size) {
    auto& history = GeneratedHistory::shared(size);
    const HistoryQuery query{.sort = {.column = HistorySortColumn::album, .direction = SortOrder::reverse}};
    const auto listens = history.database().dbQueue().read([](platform::Database& db) {
        std::vector<platform::UUID> ids;
        for (const auto& row : db.fetchAll("SELECT l.id FROM listens l JOIN tracks t ON t.id = l.track_id "
                                           "WHERE t.album_title IS NULL AND l.rowid % 101 = 0"))
            ids.push_back(row.get<platform::UUID>(0));
        return ids;
    });
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        history.touchListens();
        benchmark::DoNotOptimize(historyPage(history.database(), query, 0, windowPageSize));
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            historyRowLookup(history.database(), query, listens[next++ % listens.size()]));
    }
}

// Each keystroke's query, once the search debounce has passed, in the open window: page 0 and
// the row count of a text that has not been searched for before.
void BM_SearchAsYouType(benchmark::State& state, const HistorySize& size) {
    auto& history = GeneratedHistory::shared(size);
    constexpr std::array typed{"b", "be", "bey", "beyo", "beyon", "beyonc", "beyonce", "r", "ri", "riv"};
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        history.touchPublications();
        benchmark::DoNotOptimize(historyPage(history.database(), newestFirst(), 0, windowPageSize));
        auto query = newestFirst();
        query.searchText = typed[next++ % typed.size()];
        state.ResumeTiming();
        benchmark::DoNotOptimize(historyPage(history.database(), query, 0, windowPageSize));
        auto count = observeHistoryFilteredCount(history.database(), query);
        benchmark::DoNotOptimize(count.next(std::stop_token()));
    }
}

// A recognition saves a listen while the window is open, and the window reads its first page
// again: the commit (which brings the open window's list in step) and the read.
void BM_PageAfterNewListen(benchmark::State& state, const HistorySize& size) {
    auto& history = GeneratedHistory::shared(size);
    static std::mt19937_64 random(7);
    benchmark::DoNotOptimize(historyPage(history.database(), newestFirst(), 0, windowPageSize));
    for (auto _ : state) {
        history.addListen(random);
        benchmark::DoNotOptimize(historyPage(history.database(), newestFirst(), 0, windowPageSize));
    }
}

void BM_HistoryTotals(benchmark::State& state, const HistorySize& size) {
    auto& database = GeneratedHistory::shared(size).database();
    for (auto _ : state)
        benchmark::DoNotOptimize(historyTotalCount(database, true));
}

// The resident memory of the whole process with the History window open on the file as opened
// at start (so it runs before the other benchmarks of its size): its first pages and counts in the
// default sort, the plays sort and a search, and a scroll far down the default list.
void BM_WindowMemory(benchmark::State& state, const HistorySize& size) {
    auto& database = GeneratedHistory::shared(size).database();
    // What earlier benchmarks freed goes back to the system first.
    malloc_trim(0);
    for (auto _ : state) {
        auto searched = newestFirst();
        searched.searchText = "beyonce";
        for (const auto& query : {newestFirst(), byPlays(), searched}) {
            benchmark::DoNotOptimize(historyPage(database, query, 0, windowPageSize));
            auto count = observeHistoryFilteredCount(database, query);
            benchmark::DoNotOptimize(count.next(std::stop_token()));
        }
        benchmark::DoNotOptimize(historyPage(database, newestFirst(), 900, windowPageSize));
        state.counters["resident_MB"] = residentMegabytes();
    }
}

// Not a timing: with ORVELL_HISTORY_EQUALITY=1 in the environment, every sort in both directions,
// with and without each filter and a search, is read the way the History window reads it (page by
// page, counted, and looked up for some listens) and compared with the list that SQLite orders,
// built the straightforward way, page by page as it is read. "Today" is a day within the generated
// listens, so that the list of this year has rows. At 1,000,000 listens this takes minutes, so it
// only runs when asked.
void BM_ListsEqualTheStraightforwardOnes(benchmark::State& state, const HistorySize& size) {
    const char* asked = std::getenv("ORVELL_HISTORY_EQUALITY");
    if (asked == nullptr || std::string_view(asked) != "1") {
        state.SkipWithError("set ORVELL_HISTORY_EQUALITY=1 to compare the lists");
        return;
    }
    using namespace std::chrono_literals;
    const platform::DependencyScope today([](platform::DependencyValues& values) {
        values.set<platform::DateGeneratorKey>(
            platform::DateGenerator::constant(platform::Date(std::chrono::sys_days(2023y / 6 / 15) + 12h)));
    });
    auto& database = GeneratedHistory::shared(size).database();
    std::vector<HistoryQuery> queries;
    for (const auto column : allHistorySortColumns) {
        for (const auto direction : {SortOrder::forward, SortOrder::reverse}) {
            const HistoryQuery plain{.sort = {.column = column, .direction = direction}};
            auto searched = plain;
            searched.searchText = "beyonce";
            auto local = plain;
            local.sourceFilter = HistorySourceFilter::localOnly;
            auto imported = plain;
            imported.sourceFilter = HistorySourceFilter::shazamOnly;
            auto recent = plain;
            recent.timeWindow = HistoryTimeWindow::thisYear;
            recent.notScrobbledTo.insert(ChannelInstanceID{"lastfm"});
            queries.insert(queries.end(), {plain, searched, local, imported, recent});
        }
    }
    constexpr std::int64_t checkedPageSize = 1000;
    std::int64_t mismatches = 0;
    std::int64_t recentRows = 0;
    for (auto _ : state) {
        for (const auto& query : queries) {
            const auto [fresh, sample] = database.dbQueue().read([&](platform::Database& db) {
                return std::pair(detail::historyList(db, query, detail::queryDateRange(query),
                                                     detail::ListBuild::straightforward),
                                 db.fetchAll("SELECT id FROM listens WHERE rowid % 997 = 0"));
            });
            if (query.timeWindow == HistoryTimeWindow::thisYear)
                recentRows += static_cast<std::int64_t>(fresh.rows.size());
            bool equal = true;
            std::size_t served = 0;
            for (std::int64_t page = 0; equal; ++page) {
                const auto rows = historyPage(database, query, page, checkedPageSize);
                for (std::size_t index = 0; equal && index < rows.size(); ++index, ++served) {
                    equal = served < fresh.rows.size() && rows[index].id == fresh.rows[served].id &&
                            rows[index].collapsedSources.empty() != fresh.rows[served].hasFoldedImport &&
                            (query.sort.column != HistorySortColumn::plays ||
                             rows[index].playCount == fresh.rows[served].playCount);
                }
                if (std::cmp_less(rows.size(), checkedPageSize)) break;
            }
            equal = equal && served == fresh.rows.size();
            auto count = observeHistoryFilteredCount(database, query);
            equal = equal && count.next(std::stop_token()) == static_cast<std::int64_t>(fresh.rows.size());
            for (const auto& listen : sample) {
                const auto found = historyRowLookup(database, query, listen.get<platform::UUID>(0));
                equal = equal && (!found || fresh.rows.at(static_cast<std::size_t>(found->index)).id ==
                                                found->listenID);
            }
            if (!equal) {
                ++mismatches;
                state.SkipWithError(("the served list differs, sort column " +
                                     std::to_string(static_cast<int>(query.sort.column)) + ", search '" +
                                     query.searchText + "'")
                                        .c_str());
            }
        }
    }
    if (recentRows == 0) state.SkipWithError("the lists of this year are empty");
    state.counters["queries"] = static_cast<double>(queries.size());
    state.counters["mismatches"] = static_cast<double>(mismatches);
    state.counters["recent_rows"] = static_cast<double>(recentRows);
}

const bool registered = [] {
    using Body = void (*)(benchmark::State&, const HistorySize&);
    for (const auto& size : historySizes) {
        const auto name = [&](const char* benchmark) {
            return std::string(benchmark) + "/listens:" + std::to_string(size.listens);
        };
        const auto add = [&](const char* benchmark, Body body) {
            return benchmark::RegisterBenchmark(name(benchmark).c_str(), body, size)
                ->Unit(benchmark::kMillisecond);
        };
        add("BM_FirstOpening", BM_FirstOpening)->UseManualTime()->Iterations(1);
        add("BM_WindowMemory", BM_WindowMemory)->Iterations(1);
        add("BM_OpenWithNoPendingMigration", BM_OpenWithNoPendingMigration);
        add("BM_FirstHistoryPage", BM_FirstHistoryPage);
        add("BM_FirstHistoryPageByPlays", BM_FirstHistoryPageByPlays);
        add("BM_FirstHistoryPageByText", BM_FirstHistoryPageByText)->ArgsProduct({{0, 1, 2}, {0, 1}});
        add("BM_HistorySearch", BM_HistorySearch);
        add("BM_OpenWindowToFirstPage", BM_OpenWindowToFirstPage);
        add("BM_LaterPage", BM_LaterPage)->DenseRange(0, allHistorySortColumns.size() - 1);
        add("BM_TextLookupInLargestGroup", BM_TextLookupInLargestGroup);
        add("BM_SearchAsYouType", BM_SearchAsYouType);
        add("BM_PageAfterNewListen", BM_PageAfterNewListen);
        add("BM_HistoryTotals", BM_HistoryTotals);
        add("BM_ListsEqualTheStraightforwardOnes", BM_ListsEqualTheStraightforwardOnes)->Iterations(1);
    }
    return true;
}();

} // namespace
} // namespace orvell
