/*
 * Runs one set of typed tests over nine record types, checking that the column enumeration, key
 * and value conversion of each agree with its database table. Samples supplies two values that
 * share a key and the parent rows they refer to; RecordTest inserts those parents in SetUp, so
 * that a test can write through insertRecord or updateRecord and compare what fetchAll reads back.
 * A second fixture puts raw text into enumeration columns to see which reads fail. The closing
 * tests pin column names and their order without touching a database.
 */
#include "core/database/Record.h"
#include "core/database/Artist.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/ChannelPublication.h"
#include "core/database/ListenEvent.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/Track.h"
#include "core/database/TrackArtist.h"
#include "core/database/TrackSentiment.h"
#include "core/database/testing/RecordsTestDatabase.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace orvell {
namespace {

using testing::date;
using testing::RecordsTestDatabase;
using testing::uuid;

// Samples of other records refer to this row by uuid(1), so its id must stay in step with their
// trackID.
Track parentTrack() {
    return Track{.id = uuid(1), .title = "Parent", .artist = "Someone", .firstHeardAt = date(1'000)};
}

// Belongs to the track uuid(1), so parentTrack has to be inserted before it.
ListenEvent parentListen() {
    return ListenEvent{.id = uuid(2), .trackID = uuid(1), .recognizedAt = date(2'000)};
}

// For each record: a value with every optional field set, the same key with every other column
// changed, and the parent rows its foreign keys need.
template <typename R>
struct Samples;

template <>
struct Samples<Track> {
    // The dates end in nonzero digits (123 and 001), so a conversion that dropped the last digits
    // would fail EveryFieldRoundTrips.
    static Track full() {
        return Track{
            .id = uuid(10),
            .shazamID = "1440833098",
            .isrc = "GBUM71029604",
            .title = "Teardrop",
            .artist = "Massive Attack",
            .genre = "Electronic",
            .artworkURL = "https://example.com/art/teardrop.jpg",
            .appleMusicID = "1440833098",
            .appleMusicURL = "https://music.apple.com/song/1440833098",
            .duration = 330.5,
            .albumTitle = "Mezzanine",
            .firstReleaseDate = "1998-04-20",
            .baselineEnrichedAt = date(1'700'000'000'123),
            .firstHeardAt = date(1'699'999'999'001),
        };
    }
    // Clears baselineEnrichedAt instead of giving it another date, so the update test also covers
    // writing an absent value over a present one.
    static Track changed() {
        return Track{
            .id = uuid(10),
            .shazamID = "42",
            .isrc = "USRC17607839",
            .title = "Angel",
            .artist = "Massive Attack feat. Horace Andy",
            .genre = "Trip-Hop",
            .artworkURL = "https://example.com/art/angel.jpg",
            .appleMusicID = "42",
            .appleMusicURL = "https://music.apple.com/song/42",
            .duration = 379.0,
            .albumTitle = "Mezzanine (Deluxe)",
            .firstReleaseDate = "1998",
            .baselineEnrichedAt = std::nullopt,
            .firstHeardAt = date(1'600'000'000'000),
        };
    }
    static void insertParents(RecordsTestDatabase&) {}
};

template <>
struct Samples<ListenEvent> {
    static ListenEvent full() {
        return ListenEvent{.id = uuid(20),
                           .trackID = uuid(1),
                           .recognizedAt = date(1'700'000'000'500),
                           .source = ListenSource::shazamLibraryImport,
                           .sourceRecognitionID = "ZKLIB-1"};
    }
    // Moves the listen from track uuid(1) to uuid(3), because trackID is no key column here and
    // must therefore differ from the full sample.
    static ListenEvent changed() {
        return ListenEvent{.id = uuid(20),
                           .trackID = uuid(3),
                           .recognizedAt = date(1'700'000'009'999),
                           .source = ListenSource::localRecognition,
                           .sourceRecognitionID = std::nullopt};
    }
    // Both tracks must exist before a test starts: the insert of the full sample refers to
    // uuid(1), and the update to the changed one refers to uuid(3).
    static void insertParents(RecordsTestDatabase& database) {
        database.insert(parentTrack());
        auto other = parentTrack();
        other.id = uuid(3);
        // A present shazamID is unique among tracks; parentTrack leaves it unset, so the two rows
        // cannot collide on it.
        other.shazamID = "other";
        database.insert(other);
    }
};

template <>
struct Samples<Artist> {
    static Artist full() { return Artist{.artistID = "a-1", .name = "Portishead"}; }
    static Artist changed() { return Artist{.artistID = "a-1", .name = "Beth Gibbons"}; }
    static void insertParents(RecordsTestDatabase&) {}
};

template <>
struct Samples<TrackArtist> {
    static TrackArtist full() { return TrackArtist{.trackID = uuid(1), .artistID = "a-1"}; }
    // An identical copy passes the sample checks in UpdateRewritesEveryColumnByTheKey only while
    // both columns belong to the key. A new column outside the key would need a different value
    // here.
    static TrackArtist changed() { return full(); }
    // The row links a track to an artist, so both ends have to be there first.
    static void insertParents(RecordsTestDatabase& database) {
        database.insert(parentTrack());
        database.insert(Artist{.artistID = "a-1", .name = "Portishead"});
    }
};

template <>
struct Samples<ChannelInstance> {
    // The config has two entries here and none in the changed sample, so the round trip covers a
    // filled and an empty one.
    static ChannelInstance full() {
        return ChannelInstance{
            .instanceID = ChannelInstanceID{"lbCompatible:0A7F"},
            .channelType = ChannelType::lbCompatible,
            .displayName = "ListenBrainz-compatible 2",
            .isEnabled = true,
            .config = {{"baseURL", "https://lb.example.org"}, {"submitNowPlaying", "true"}},
            .sortOrder = 3,
            .createdAt = date(1'700'000'000'000)};
    }
    // The key keeps its "lbCompatible" prefix although the type becomes maloja: the samples need
    // an equal key and different values elsewhere, not a plausible channel.
    static ChannelInstance changed() {
        return ChannelInstance{.instanceID = ChannelInstanceID{"lbCompatible:0A7F"},
                               .channelType = ChannelType::maloja,
                               .displayName = "My server",
                               .isEnabled = false,
                               .config = {},
                               .sortOrder = 0,
                               .createdAt = date(1'600'000'000'000)};
    }
    static void insertParents(RecordsTestDatabase&) {}
};

template <>
struct Samples<ChannelOutbox> {
    static ChannelOutbox full() {
        return ChannelOutbox{.id = uuid(30),
                             .listenID = uuid(2),
                             .channelID = ChannelInstanceID{"lastfm"},
                             .status = OutboxStatus::inFlight,
                             .attempts = 2,
                             .lastAttemptAt = date(1'700'000'000'777),
                             .errorMessage = "The service is unavailable."};
    }
    // Refers to the listen uuid(4) where the full sample has uuid(2), and clears both optional
    // fields.
    static ChannelOutbox changed() {
        return ChannelOutbox{.id = uuid(30),
                             .listenID = uuid(4),
                             .channelID = ChannelInstanceID{"maloja"},
                             .status = OutboxStatus::failed,
                             .attempts = 5,
                             .lastAttemptAt = std::nullopt,
                             .errorMessage = std::nullopt};
    }
    // Order matters: the track comes first, then the two listens that refer to it, one for each
    // sample's listenID. No channel instance is inserted for "lastfm" or "maloja".
    static void insertParents(RecordsTestDatabase& database) {
        database.insert(parentTrack());
        database.insert(parentListen());
        auto other = parentListen();
        other.id = uuid(4);
        database.insert(other);
    }
};

template <>
struct Samples<ChannelPublication> {
    static ChannelPublication full() {
        return ChannelPublication{.id = uuid(40),
                                  .listenID = uuid(2),
                                  .channelID = ChannelInstanceID{"bluesky"},
                                  .publishedAt = date(1'700'000'001'000),
                                  .externalID = "at://did:plc:abc/app.bsky.feed.post/3k",
                                  .externalMetadata = R"({"cid":"bafy"})"};
    }
    static ChannelPublication changed() {
        return ChannelPublication{.id = uuid(40),
                                  .listenID = uuid(4),
                                  .channelID = ChannelInstanceID{"customRocksky:3B0E"},
                                  .publishedAt = date(1'700'000'002'000),
                                  .externalID = std::nullopt,
                                  .externalMetadata = std::nullopt};
    }
    // Publications refer to the same two listens as the outbox samples, uuid(2) and uuid(4), so a
    // change to those parents affects both record types.
    static void insertParents(RecordsTestDatabase& database) {
        Samples<ChannelOutbox>::insertParents(database);
    }
};

template <>
struct Samples<ServiceEnrichment> {
    static ServiceEnrichment full() {
        return ServiceEnrichment{.trackID = uuid(1),
                                 .channelID = ChannelType::deezer,
                                 .status = ServiceEnrichmentStatus::inProgress,
                                 .url = "https://www.deezer.com/track/3135556",
                                 .externalID = "3135556",
                                 .releaseYear = 1998,
                                 .albumTitle = "Mezzanine",
                                 .artworkURL = "https://e-cdns-images.dzcdn.net/cover.jpg",
                                 .attempts = 1,
                                 .lastAttemptAt = date(1'700'000'003'000),
                                 .createdAt = date(1'700'000'000'000),
                                 .updatedAt = date(1'700'000'003'001)};
    }
    // Track and channel form the key and stay as they are. All six optional fields become absent,
    // so each of these columns is read back both with a value and without one.
    static ServiceEnrichment changed() {
        return ServiceEnrichment{.trackID = uuid(1),
                                 .channelID = ChannelType::deezer,
                                 .status = ServiceEnrichmentStatus::completed,
                                 .url = std::nullopt,
                                 .externalID = std::nullopt,
                                 .releaseYear = std::nullopt,
                                 .albumTitle = std::nullopt,
                                 .artworkURL = std::nullopt,
                                 .attempts = 4,
                                 .lastAttemptAt = std::nullopt,
                                 .createdAt = date(1'600'000'000'000),
                                 .updatedAt = date(1'700'000'009'000)};
    }
    // One track is enough, since trackID is part of the key and the same in both samples.
    static void insertParents(RecordsTestDatabase& database) { database.insert(parentTrack()); }
};

template <>
struct Samples<TrackSentiment> {
    // A like is the only sentiment there is.
    static constexpr std::array unchangeable{TrackSentiment::Columns::sentiment};
    static TrackSentiment full() {
        return TrackSentiment{
            .trackID = uuid(1), .sentiment = SentimentValue::liked, .setAt = date(1'700'000'000'042)};
    }
    // Only setAt differs from the full sample; the sentiment is listed in unchangeable, which
    // exempts it from the check that the samples differ.
    static TrackSentiment changed() {
        return TrackSentiment{
            .trackID = uuid(1), .sentiment = SentimentValue::liked, .setAt = date(1'700'000'100'000)};
    }
    static void insertParents(RecordsTestDatabase& database) { database.insert(parentTrack()); }
};

// Holds what the typed tests share. GoogleTest instantiates each test once per type in Records and
// builds a new fixture for each run, so a new record type needs a Samples specialization and an
// entry in that list.
template <typename R>
class RecordTest : public ::testing::Test {
protected:
    RecordsTestDatabase database;

    // Runs before each test body, so the tests can insert a sample at once without breaking a
    // foreign key.
    void SetUp() override { Samples<R>::insertParents(database); }

    // Searches the whole primaryKey array because a key may span columns: for ServiceEnrichment
    // both trackID and channelID count.
    static bool isKeyColumn(typename R::Columns column) {
        return std::find(R::primaryKey.begin(), R::primaryKey.end(), column) != R::primaryKey.end();
    }

    // Tells whether the two samples must differ in this column. For TrackSentiment, sentiment
    // gives false and setAt gives true; for a type without an unchangeable list the answer is true
    // for every column.
    static bool canChange(typename R::Columns column) {
        // The requires expression makes the list optional: where Samples has no such member, the
        // branch is discarded and the specialization still compiles.
        if constexpr (requires { Samples<R>::unchangeable; }) {
            const auto& fixed = Samples<R>::unchangeable;
            return std::find(fixed.begin(), fixed.end(), column) == fixed.end();
        }
        return true;
    }
};

using Records = ::testing::Types<Track, ListenEvent, Artist, TrackArtist, ChannelInstance, ChannelOutbox,
                                 ChannelPublication, ServiceEnrichment, TrackSentiment>;
TYPED_TEST_SUITE(RecordTest, Records);

// Compares names as sets, so a column missing on either side fails the test while a difference in
// order does not.
TYPED_TEST(RecordTest, ColumnsAreExactlyTheTableColumns) {
    std::set<std::string> recordColumns;
    for (const auto column : allCases<typename TypeParam::Columns>())
        recordColumns.emplace(rawValue(column));
    std::set<std::string> tableColumns;
    // The base class depends on the type parameter, so fixture members need "this->". The lambda's
    // own "database" parameter is the connection handed over by the queue, not the fixture's
    // field.
    this->database.queue().read([&](platform::Database& database) {
        for (const auto& column : database.columns(TypeParam::databaseTableName))
            tableColumns.insert(column.name);
    });
    EXPECT_EQ(recordColumns, tableColumns);
}

// The full sample covers optional fields that are set, the changed one covers those it leaves
// absent.
TYPED_TEST(RecordTest, EveryFieldRoundTrips) {
    for (const auto& record : {Samples<TypeParam>::full(), Samples<TypeParam>::changed()}) {
        this->database.queue().write([&](platform::Database& database) {
            // Both samples have the same key, so the second insert would fail if the first row
            // were still there. Parents in other tables stay.
            database.execute("DELETE FROM " + std::string(TypeParam::databaseTableName));
            insertRecord(database, record);
        });
        // Comparing whole vectors also proves that exactly one row is stored.
        EXPECT_EQ(this->database.template fetchAll<TypeParam>(), std::vector{record});
    }
}

// The changed sample has the key of the stored one, so its insert must be refused and must not
// replace the row.
TYPED_TEST(RecordTest, InsertFailsWhenTheKeyIsTaken) {
    const auto stored = Samples<TypeParam>::full();
    this->database.insert(stored);

    // A try block instead of EXPECT_THROW, because the caught error is examined as well: another
    // database error, such as one for a malformed statement, must not pass.
    try {
        this->database.insert(Samples<TypeParam>::changed());
        FAIL() << "the second insert succeeded";
    } catch (const platform::DatabaseError& error) {
        EXPECT_TRUE(error.isConstraintViolation()) << error.what();
    }
    // Still the first sample: an insert that replaced the row on conflict would show the changed
    // values here.
    EXPECT_EQ(this->database.template fetchAll<TypeParam>(), std::vector{stored});
}

// First proves that the samples are fit for the purpose, then updates. Without that check, a
// column forgotten by the update could go unnoticed because both samples held the same value.
TYPED_TEST(RecordTest, UpdateRewritesEveryColumnByTheKey) {
    const auto stored = Samples<TypeParam>::full();
    const auto changed = Samples<TypeParam>::changed();
    const auto storedValues = stored.databaseValues();
    const auto changedValues = changed.databaseValues();
    const auto columns = allCases<typename TypeParam::Columns>();
    // Pairs columns and values by index, which relies on databaseValues listing the values in the
    // order of the enumeration.
    for (std::size_t index = 0; index < columns.size(); ++index) {
        if (this->isKeyColumn(columns[index])) {
            ASSERT_EQ(storedValues[index], changedValues[index]) << "the samples must share their key";
        } else if (this->canChange(columns[index])) {
            // For Track's title this compares "Teardrop" with "Angel". Key columns took the branch
            // above, and columns that cannot change are skipped.
            ASSERT_NE(storedValues[index], changedValues[index])
                << rawValue(columns[index]) << " is not changed";
        }
    }
    this->database.insert(stored);

    this->database.queue().write([&](platform::Database& database) { updateRecord(database, changed); });

    EXPECT_EQ(this->database.template fetchAll<TypeParam>(), std::vector{changed});
}

// The parents exist but the record does not, so the update finds no row for the key and must
// report that instead of quietly doing nothing.
TYPED_TEST(RecordTest, UpdateOfAMissingRowFailsAndInsertsNothing) {
    EXPECT_THROW(this->database.queue().write([&](platform::Database& database) {
        updateRecord(database, Samples<TypeParam>::full());
    }),
                 RecordNotFoundError);
    // Rules out an update that falls back to inserting.
    EXPECT_TRUE(this->database.template fetchAll<TypeParam>().empty());
}

// Going to the name and back must give the same column, which also fails if two columns share one
// name.
TYPED_TEST(RecordTest, ColumnsConvertOnlyFromTheirColumnNames) {
    for (const auto column : allCases<typename TypeParam::Columns>()) {
        EXPECT_EQ(fromRawValue<typename TypeParam::Columns>(rawValue(column)), column);
    }
    EXPECT_EQ(fromRawValue<typename TypeParam::Columns>(""), std::nullopt);
}

// Checks the reading side on its own, with texts that a record's typed fields could never hold.
class UndecodableRowTest : public ::testing::Test {
protected:
    RecordsTestDatabase database;

    // Stores the sample, then writes `text` into `column`: the read must fail exactly when the text is
    // no raw value of the column's enumeration.
    template <typename R>
    void expectDecoding(typename R::Columns column, std::string_view text, bool decodes) {
        // Many calls share the expectations below, so the trace names the table, column and text
        // of the failing one, as in "channel_outbox.status = InFlight" for a table of that name.
        SCOPED_TRACE(std::string(R::databaseTableName) + "." + std::string(rawValue(column)) + " = " +
                     std::string(text));
        database.queue().write([&](platform::Database& db) {
            // Each call stores the same sample key again, so the row left by an earlier call has
            // to go first.
            db.execute("DELETE FROM " + std::string(R::databaseTableName));
            insertRecord(db, Samples<R>::full());
            // Table and column names cannot be bound as SQL parameters and are formatted in; only
            // the text is bound. No WHERE is needed, as the sample is the table's only row.
            db.execute(fmt::format("UPDATE {} SET {} = ?", R::databaseTableName, rawValue(column)),
                       std::string(text));
        });
        if (decodes) {
            EXPECT_EQ(database.fetchAll<R>().size(), 1U);
        } else {
            EXPECT_THROW(database.fetchAll<R>(), platform::DatabaseError);
        }
    }
};

// The rejected texts are near misses: other capitals, an underscore too many or too few, a suffix
// or a shortened name. Decoding must match the raw value exactly.
TEST_F(UndecodableRowTest, AnEnumerationTextThatIsNoRawValueFailsTheRead) {
    // These parents include the track uuid(1), which the enrichment, sentiment and listen samples
    // below need too.
    Samples<ChannelOutbox>::insertParents(database);
    expectDecoding<ChannelOutbox>(ChannelOutbox::Columns::status, "inFlight", true);
    expectDecoding<ChannelOutbox>(ChannelOutbox::Columns::status, "InFlight", false);
    expectDecoding<ChannelOutbox>(ChannelOutbox::Columns::status, "in_flight", false);
    expectDecoding<ServiceEnrichment>(ServiceEnrichment::Columns::status, "in_progress", true);
    // The enumerator's own spelling is rejected here, since the stored raw value is "in_progress".
    expectDecoding<ServiceEnrichment>(ServiceEnrichment::Columns::status, "inProgress", false);
    expectDecoding<ServiceEnrichment>(ServiceEnrichment::Columns::channelID, "spotify", true);
    // This column holds a channel type, so text in the form of an instance identifier, with a
    // colon and suffix, does not decode.
    expectDecoding<ServiceEnrichment>(ServiceEnrichment::Columns::channelID, "lastfm:0A7F", false);
    expectDecoding<TrackSentiment>(TrackSentiment::Columns::sentiment, "liked", true);
    expectDecoding<TrackSentiment>(TrackSentiment::Columns::sentiment, "Liked", false);
    expectDecoding<ChannelInstance>(ChannelInstance::Columns::channelType, "customRocksky", true);
    expectDecoding<ChannelInstance>(ChannelInstance::Columns::channelType, "lbCompatible1", false);
    // Last: clearing "listens" takes the parents of the rows above with it.
    expectDecoding<ListenEvent>(ListenEvent::Columns::source, "shazamLibraryImport", true);
    // The listen sample needs only the track uuid(1), which clearing "listens" leaves in place.
    expectDecoding<ListenEvent>(ListenEvent::Columns::source, "shazam", false);
}

// Pairs each stored name with its field spelling: "artwork_url" gives a column, "artworkURL" gives
// none.
TEST(RecordColumnsTest, AreMadeFromColumnNamesNotFieldNames) {
    EXPECT_EQ(fromRawValue<Track::Columns>("artwork_url"), Track::Columns::artworkURL);
    EXPECT_EQ(fromRawValue<Track::Columns>("artworkURL"), std::nullopt);
    EXPECT_EQ(fromRawValue<ChannelOutbox::Columns>("listen_id"), ChannelOutbox::Columns::listenID);
    EXPECT_EQ(fromRawValue<ChannelOutbox::Columns>("listenID"), std::nullopt);
    EXPECT_EQ(fromRawValue<ServiceEnrichment::Columns>("release_year"),
              ServiceEnrichment::Columns::releaseYear);
    EXPECT_EQ(fromRawValue<ServiceEnrichment::Columns>("releaseYear"), std::nullopt);
}

// Fixes the exact text, separators included. Moving an enumerator changes this list, and
// databaseValues has to move with it to keep names and values paired.
TEST(RecordColumnsTest, ListTheColumnsInFieldOrder) {
    EXPECT_EQ(recordColumns<ListenEvent>(), "id, track_id, recognized_at, source, source_recognition_id");
    EXPECT_EQ(recordColumns<TrackSentiment>(), "track_id, sentiment, set_at");
}

} // namespace
} // namespace orvell
