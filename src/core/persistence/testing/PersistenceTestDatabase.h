#pragma once

#include "core/database/ListenEvent.h"
#include "core/database/Track.h"
#include "core/database/testing/RecordsTestDatabase.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orvell::testing {

// A migrated history database file with "now" fixed at `now` and identifiers counting up from
// ...0000; the rows a test adds carry identifiers from recordID(), which never meet those.
class PersistenceTest : public ::testing::Test {
protected:
    static constexpr std::int64_t nowMilliseconds = 1'700'000'000'000;

    static platform::UUID recordID(std::uint8_t number) {
        platform::UUID::Bytes bytes{};
        bytes.front() = 0xAA;
        bytes.back() = number;
        return platform::UUID(bytes);
    }

    Track addTrack(std::uint8_t number, std::string title = "Song") {
        Track track{.id = recordID(number),
                    .title = std::move(title),
                    .artist = "Artist",
                    .firstHeardAt = date(nowMilliseconds - 86'400'000)};
        database.insert(track);
        return track;
    }

    ListenEvent addListen(std::uint8_t number, const Track& track, platform::Date recognizedAt) {
        ListenEvent listen{.id = recordID(number), .trackID = track.id, .recognizedAt = recognizedAt};
        database.insert(listen);
        return listen;
    }

    // A listen of its own track, recognised `secondsAgo` before now.
    ListenEvent addListenSecondsAgo(std::uint8_t number, std::int64_t secondsAgo) {
        return addListen(number, addTrack(number), date(nowMilliseconds - secondsAgo * 1000));
    }

    RecordsTestDatabase database;
    platform::Date now = date(nowMilliseconds);
    platform::DependencyScope generators{[this](platform::DependencyValues& values) {
        values.set<platform::DateGeneratorKey>(platform::DateGenerator([this] { return now; }));
        values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::incrementing());
    }};
};

// The identifier that UUIDGenerator::incrementing() gives as its `index`th, from 0.
inline platform::UUID generatedID(std::uint8_t index) {
    return uuid(index);
}

} // namespace orvell::testing
