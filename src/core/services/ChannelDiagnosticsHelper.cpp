/*
 * Queries the history database for a channel type's last publication, recent publish outcomes and
 * default configuration. Each query is a lambda handed to readOnce, which opens the connection,
 * runs the lambda and turns a missing file or an exception into nullopt. The two history queries
 * share typeMatch for their identifier arguments, while the configuration query looks for one
 * exact identifier.
 */
#include "core/services/ChannelDiagnosticsHelper.h"

#include "core/database/Record.h"
#include "core/database/TrackDatabase.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace orvell {

namespace {

// "channel_id = ? OR channel_id LIKE ?" with these two arguments.
platform::StatementArguments typeMatch(ChannelType type) {
    // For a raw value x the arguments are x and x:%, so x and x:2 match but x2 does not.
    const std::string raw(rawValue(type));
    return platform::makeStatementArguments(raw, raw + ":%");
}

// A lambda that itself returns an optional gives a nested one here; such callers flatten it with
// value_or, so a failed read and an absent value look the same to them.
template <class Read>
auto readOnce(Read read) -> std::optional<decltype(read(std::declval<platform::Database&>()))> {
    try {
        auto database = ChannelDiagnosticsHelper::openDatabase();
        if (!database) return std::nullopt;
        return database->read(read);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string ChannelDiagnosticsHelper::PublishStats::summary() const {
    if (results.empty()) return "No publish history";
    const auto successes = std::count(results.begin(), results.end(), true);
    // The cast drops the fraction: 2 of 3 gives 66.67 and shows as 66%. The empty check above
    // prevents a division by zero.
    const auto percentage =
        static_cast<long>(static_cast<double>(successes) / static_cast<double>(results.size()) * 100);
    return std::to_string(successes) + "/" + std::to_string(results.size()) + " succeeded (" +
           std::to_string(percentage) + "%)";
}

std::string ChannelDiagnosticsHelper::PublishStats::sparkline() const {
    if (std::find(results.begin(), results.end(), false) == results.end()) return "";
    std::string line;
    for (const bool completed : results)
        line += completed ? "█" : "▁";
    return line;
}

std::optional<platform::DatabaseQueue> ChannelDiagnosticsHelper::openDatabase() {
    const auto container = TrackDatabase::appGroupContainer();
    if (!container) return std::nullopt;
    return openDatabase(*container / TrackDatabase::fileName);
}

std::optional<platform::DatabaseQueue>
ChannelDiagnosticsHelper::openDatabase(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code overload makes a path that cannot be examined count as no file instead of
    // throwing.
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    try {
        // Nothing is prepared: a read-only connection must not touch the journal mode.
        return platform::DatabaseQueue(
            file, {.readOnly = true, .busyTimeout = TrackDatabase::busyTimeout, .prepareDatabase = {}});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<platform::Date> ChannelDiagnosticsHelper::lastPublicationDate(ChannelType type) {
    return readOnce([&](platform::Database& db) {
               const auto row = db.fetchOne(
                   "SELECT published_at FROM channel_publications WHERE channel_id = ? OR channel_id LIKE ? "
                   "ORDER BY published_at DESC LIMIT 1",
                   typeMatch(type));
               // The column is read as an optional, so a NULL date gives nullopt just as a missing
               // row does.
               return row ? row->get<std::optional<platform::Date>>(0) : std::nullopt;
           })
        .value_or(std::nullopt);
}

std::optional<ChannelDiagnosticsHelper::PublishStats> ChannelDiagnosticsHelper::publishStats(ChannelType type,
                                                                                             int limit) {
    return readOnce([&](platform::Database& db) {
        auto arguments = typeMatch(type);
        // The limit must come last, because it fills the third placeholder after the two from
        // typeMatch.
        arguments.push_back(platform::toDatabaseValue(limit));
        // The parentheses around the OR are needed: AND binds tighter, so without them the status
        // filter would not apply to exact identifier matches.
        const auto rows =
            db.fetchAll("SELECT status, error_message FROM channel_outbox "
                        "WHERE (channel_id = ? OR channel_id LIKE ?) AND status IN ('completed', 'failed') "
                        "ORDER BY last_attempt_at DESC LIMIT ?",
                        arguments);
        PublishStats stats;
        // Rows arrive newest first, so walking them backwards puts the oldest result first.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            stats.results.push_back(row->get<std::string>(0) == "completed");
        // This walk stays newest first. Failed rows without a message are skipped and do not use
        // up one of the three places.
        for (const auto& row : rows) {
            if (stats.recentErrors.size() == 3) break;
            const auto message = row.get<std::optional<std::string>>(1);
            if (row.get<std::string>(0) == "failed" && message) stats.recentErrors.push_back(*message);
        }
        // With no matching rows this returns empty stats, whereas nullopt means that the database
        // could not be read.
        return stats;
    });
}

std::optional<ChannelInstance::Configuration>
ChannelDiagnosticsHelper::defaultInstanceConfig(ChannelType type) {
    return readOnce([&](platform::Database& db) {
               const auto instance = fetchRecord<ChannelInstance>(
                   db, "SELECT * FROM channel_instances WHERE instance_id = ?",
                   platform::makeStatementArguments(std::string(rawValue(type))));
               return instance ? std::optional(instance->config) : std::nullopt;
           })
        .value_or(std::nullopt);
}

} // namespace orvell
