#pragma once

#include "core/database/ListenSource.h"
#include "core/database/TrackDatabase.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"
#include "platform/testing/TemporaryDirectory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvell::testing {

struct TrackFields {
    std::string title;
    std::string artist;
    std::optional<std::string> album{};
    std::optional<double> duration{};
    std::optional<std::string> firstReleaseDate{};
    std::optional<std::string> artworkURL{};
};

// A migrated history database in a temporary file, with shorthands for the rows the history
// reads. Identifiers count up in order of creation, so a later row has the greater identifier.
class HistoryTestDatabase {
public:
    HistoryTestDatabase();

    TrackDatabase& database() { return *database_; }
    platform::DatabaseQueue& queue() { return database_->dbQueue(); }

    platform::UUID addTrack(const TrackFields& fields);
    // `recognizedAt` in the stored form, e.g. "2024-03-13 10:00:00.000" (UTC).
    platform::UUID addListen(const platform::UUID& trackID, std::string_view recognizedAt,
                             ListenSource source = ListenSource::localRecognition);
    void like(const platform::UUID& trackID);
    void publish(const platform::UUID& listenID, std::string_view instanceID);

private:
    platform::UUID nextID();

    platform::TemporaryDirectory directory_{"history-test"};
    std::unique_ptr<TrackDatabase> database_;
    std::uint32_t createdCount_ = 0;
};

// A stored-form time ("2024-03-13 10:00:00.000", UTC) as a Date.
platform::Date storedDate(std::string_view text);

} // namespace orvell::testing
