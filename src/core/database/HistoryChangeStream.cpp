/*
 * Turns table observations into buffered events: the observer's callback sends into a channel, and
 * next() takes from it.
 */
#include "core/database/HistoryChangeStream.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/issuereporting/IssueReporting.h"

#include <exception>
#include <string>
#include <vector>

namespace orvell {

HistoryChangeStream::HistoryChangeStream(platform::DatabaseQueue& queue)
    : buffer_(std::make_shared<platform::AsyncChannel<std::monostate>>()) {
    try {
        observing_ = queue.observeTables(
            {"listens", "tracks", "track_sentiments", "channel_publications"},
            [buffer = buffer_] { buffer->send({}); }, platform::ObservationDelivery::immediate);
    } catch (const std::exception& error) {
        platform::reportIssue(std::string("observeHistoryRegion failed; live-updates stopped: ") +
                              error.what());
        // With the channel closed, next() returns false instead of waiting forever.
        buffer_->close();
    }
}

bool HistoryChangeStream::next(std::stop_token stop) {
    try {
        // Checked first, so a stop request wins over events already buffered.
        if (stop.stop_requested()) throw platform::CancellationError();
        return buffer_->next(stop).has_value();
    } catch (const platform::CancellationError&) {
        finish();
        throw;
    }
}

void HistoryChangeStream::finish() {
    // Cancelled before the close, so that watching ends before its channel does.
    observing_.cancel();
    buffer_->close();
}

} // namespace orvell
