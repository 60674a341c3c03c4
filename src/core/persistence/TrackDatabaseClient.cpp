/*
 * Connects the callbacks of the client to the history functions of the track database. Plain reads
 * are passed straight on, while observations are wrapped into AsyncStream, either through
 * forwardingStream or, for change signals, by a small adapter. The test value has the same shape,
 * but its callbacks report their own name and return a fixed answer or a finished stream.
 */
#include "core/persistence/TrackDatabaseClient.h"

#include "core/database/HistoryChangeStream.h"
#include "core/database/HistoryValueStream.h"
#include "core/database/TrackDatabaseHistory.h"
#include "core/database/TrackDatabaseKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <memory>
#include <utility>

namespace orvell {

namespace {

using platform::UUID;

// Moves the observation into shared ownership, which is the form forwardingStream takes; the
// caller's observation is used up.
template <class T>
AsyncStream<T> forwarding(HistoryValueStream<T> observation) {
    return forwardingStream<T>(std::make_shared<HistoryValueStream<T>>(std::move(observation)));
}

// The change stream is already buffered and never fails, so it is handed on without a task.
AsyncStream<std::monostate> changeSignals(TrackDatabase& database) {
    // Both callbacks below share this one change stream, so finishing the returned stream finishes
    // the very object that next reads from. It is created during the call, not at the first read.
    auto changes = std::make_shared<HistoryChangeStream>(database.dbQueue());
    return AsyncStream<std::monostate>(
        [changes](std::stop_token stop) -> std::optional<std::monostate> {
            // Only the fact of a change is passed on, as an empty value; a false result from next
            // becomes nullopt, which ends the stream.
            if (changes->next(std::move(stop))) return std::monostate{};
            return std::nullopt;
        },
        [changes] { changes->finish(); });
}

// Arguments must be spelled as in the client's field, such as const HistoryQuery&, and are
// ignored. The report is made when the operation is called, even if the returned stream is never
// read.
template <class T, class... Arguments>
std::function<AsyncStream<T>(Arguments...)> unimplementedStream(std::string name) {
    return [name = std::move(name)](Arguments...) {
        platform::reportUnimplemented(name);
        return AsyncStream<T>::finished();
    };
}

} // namespace

// The callbacks capture a plain pointer, so copies of the client all use the same database and
// none of them keeps it alive. The orvell:: prefix is needed: inside this member function the bare
// names would find the fields of the same name instead of the free functions.
TrackDatabaseClient TrackDatabaseClient::live(TrackDatabase& database) {
    auto* db = &database;
    return {
        .historyTotalCount =
            [db](bool distinctTracks) { return orvell::historyTotalCount(*db, distinctTracks); },
        .observeHistoryTotals = [db] { return forwarding(orvell::observeHistoryTotals(*db)); },
        .historyPage =
            [db](const HistoryQuery& query, std::int64_t page, std::int64_t pageSize) {
                return orvell::historyPage(*db, query, page, pageSize);
            },
        .historyRowLookup =
            [db](const HistoryQuery& query, const UUID& listenID) {
                return orvell::historyRowLookup(*db, query, listenID);
            },
        .historyRow = [db](const UUID& listenID) { return orvell::historyRow(*db, listenID); },
        .observeHistoryFilteredCount =
            [db](const HistoryQuery& query) {
                return forwarding(orvell::observeHistoryFilteredCount(*db, query));
            },
        .observeHistoryRegion = [db] { return changeSignals(*db); },
    };
}

TrackDatabaseClient TrackDatabaseClientKey::liveValue() {
    // The database is looked up once, when the value is built. Setting another one under the key
    // later does not redirect a client that already exists.
    return TrackDatabaseClient::live(*platform::dependency<TrackDatabaseKey>());
}

TrackDatabaseClient TrackDatabaseClientKey::testValue() {
    using platform::unimplemented;
    // The second argument of unimplemented is the answer returned after the report; the streams
    // need none, since they are returned already finished.
    return {
        .historyTotalCount = unimplemented<std::int64_t(bool)>("trackDatabaseClient.historyTotalCount", 0),
        .observeHistoryTotals =
            unimplementedStream<HistoryTotals>("trackDatabaseClient.observeHistoryTotals"),
        .historyPage =
            unimplemented<std::vector<HistoryListenRow>(const HistoryQuery&, std::int64_t, std::int64_t)>(
                "trackDatabaseClient.historyPage", {}),
        .historyRowLookup =
            unimplemented<std::optional<HistoryRowLookupResult>(const HistoryQuery&, const UUID&)>(
                "trackDatabaseClient.historyRowLookup", std::nullopt),
        .historyRow = unimplemented<std::optional<HistoryListenRow>(const UUID&)>(
            "trackDatabaseClient.historyRow", std::nullopt),
        .observeHistoryFilteredCount = unimplementedStream<std::int64_t, const HistoryQuery&>(
            "trackDatabaseClient.observeHistoryFilteredCount"),
        .observeHistoryRegion =
            unimplementedStream<std::monostate>("trackDatabaseClient.observeHistoryRegion"),
    };
}

} // namespace orvell
