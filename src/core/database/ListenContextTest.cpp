/*
 * Checks how rows of several tables are put together into contexts, on a database that each test
 * gets afresh from the fixture. The fixture holds tracks and listens and builds enrichments,
 * publications and outbox entries from small numbers; a test stores what it needs, reads inside
 * one read access and compares the results. Whole contexts are compared, so a row attached to the
 * wrong listen or track shows as well as a missing one. build() sorts the lists that have no
 * defined order, so expected lists must be written in ascending id order.
 */
#include "core/database/ListenContext.h"

#include "core/database/testing/RecordsTestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvell {
namespace {

using testing::date;
using testing::uuid;

// The numbers given to uuid() are kept apart by kind: 1 and 2 for tracks, 11 to 14 for listens, 30
// and 31 for publications, 40 and 41 for outbox entries. An id of one kind therefore does not
// match a row of another by chance. 99 is the id of a track that no test stores.
class ListenContextTest : public ::testing::Test {
protected:
    testing::RecordsTestDatabase database;

    // The last test derives the release year 1994 from this full date.
    const Track trackA{.id = uuid(1),
                       .shazamID = "a",
                       .title = "Wandering Star",
                       .artist = "Portishead",
                       .firstReleaseDate = "1994-08-22",
                       .firstHeardAt = date(100)};
    const Track trackB{.id = uuid(2),
                       .shazamID = "b",
                       .title = "Unfinished Sympathy",
                       .artist = "Massive Attack",
                       .firstHeardAt = date(200)};
    // listen1 and listen2 share trackA, so its enrichments belong in both contexts, while a
    // publication or outbox entry belongs to one listen.
    const ListenEvent listen1{.id = uuid(11), .trackID = uuid(1), .recognizedAt = date(1'000)};
    const ListenEvent listen2{.id = uuid(12), .trackID = uuid(1), .recognizedAt = date(2'000)};
    const ListenEvent listen3{.id = uuid(13), .trackID = uuid(2), .recognizedAt = date(3'000)};

    static ServiceEnrichment enrichment(const platform::UUID& trackID, ChannelType type) {
        return ServiceEnrichment{.trackID = trackID,
                                 .channelID = type,
                                 .status = ServiceEnrichmentStatus::completed,
                                 .externalID = std::string(rawValue(type)) + "-id",
                                 .createdAt = date(10),
                                 .updatedAt = date(20)};
    }
    // The number sets both the id and the time: 30 gives publishedAt date(5'030), so two
    // publications of one listen differ in both.
    static ChannelPublication publication(std::uint8_t number, const ListenEvent& listen,
                                          std::string instance) {
        return ChannelPublication{.id = uuid(number),
                                  .listenID = listen.id,
                                  .channelID = ChannelInstanceID{std::move(instance)},
                                  .publishedAt = date(5'000 + number)};
    }
    static ChannelOutbox outboxEntry(std::uint8_t number, const ListenEvent& listen, std::string instance,
                                     OutboxStatus status) {
        return ChannelOutbox{.id = uuid(number),
                             .listenID = listen.id,
                             .channelID = ChannelInstanceID{std::move(instance)},
                             .status = status};
    }

    std::vector<TrackWithContext> build(const std::vector<ListenEvent>& listens) {
        auto contexts =
            database.queue().read([&](platform::Database& db) { return buildTrackContexts(db, listens); });
        // The order of a listen's publications and outbox entries is not defined.
        for (auto& context : contexts) {
            std::sort(context.publications.begin(), context.publications.end(),
                      [](const auto& left, const auto& right) { return left.id < right.id; });
            std::sort(context.outboxEntries.begin(), context.outboxEntries.end(),
                      [](const auto& left, const auto& right) { return left.id < right.id; });
        }
        return contexts;
    }
};

TEST_F(ListenContextTest, AssemblesEachListenWithWhatIsKnownAboutItInInputOrder) {
    // Tracks go in before listens because listens.track_id refers to tracks.id.
    for (const auto& track : {trackA, trackB})
        database.insert(track);
    for (const auto& listen : {listen1, listen2, listen3})
        database.insert(listen);
    const auto lastfm = enrichment(trackA.id, ChannelType::lastfm);
    const auto listenbrainz = enrichment(trackA.id, ChannelType::listenbrainz);
    database.insert(lastfm);
    database.insert(listenbrainz);
    const TrackSentiment like{.trackID = trackB.id, .setAt = date(7'000)};
    database.insert(like);
    const auto toMaloja = publication(30, listen1, "maloja");
    const auto toLastfm = publication(31, listen1, "lastfm");
    database.insert(toMaloja);
    database.insert(toLastfm);
    const auto done = outboxEntry(40, listen1, "lastfm", OutboxStatus::completed);
    const auto waiting = outboxEntry(41, listen2, "maloja", OutboxStatus::pending);
    database.insert(done);
    database.insert(waiting);
    // Passed to the function but not inserted: no track 99 exists, so the listens table could not
    // hold it under an enforced foreign key.
    const ListenEvent withoutTrack{.id = uuid(14), .trackID = uuid(99), .recognizedAt = date(4'000)};

    // The order follows neither the times nor the ids, so a result sorted by a query would fail
    // the comparison. Four listens go in and three contexts come out, with nothing left in the
    // place of the one without a track.
    const auto contexts = build({listen3, listen1, withoutTrack, listen2});

    // Members left out here keep their defaults, so the comparison also proves absence: listen3
    // has no publications, and trackA's contexts have no sentiment although trackB has one.
    const std::vector<TrackWithContext> expected{
        {.track = trackB, .listen = listen3, .sentiment = like},
        {.track = trackA,
         .listen = listen1,
         .enrichments = {{ChannelType::lastfm, lastfm}, {ChannelType::listenbrainz, listenbrainz}},
         .publications = {toMaloja, toLastfm},
         .outboxEntries = {done}},
        {.track = trackA,
         .listen = listen2,
         .enrichments = {{ChannelType::lastfm, lastfm}, {ChannelType::listenbrainz, listenbrainz}},
         .outboxEntries = {waiting}},
    };
    EXPECT_EQ(contexts, expected);
}

// An empty input gives an empty result, here without any row inserted beforehand.
TEST_F(ListenContextTest, NoListensNeedNoQuery) {
    EXPECT_TRUE(build({}).empty());
}

TEST_F(ListenContextTest, ManyListensKeepTheirOwnEntries) {
    database.insert(trackA);
    std::vector<ListenEvent> listens;
    database.queue().write([&](platform::Database& db) {
        // The index is spread over two bytes because one would repeat after 256 values: 1'200 is
        // 0x04B0, so byte 14 becomes 0x04 and byte 15 becomes 0xB0.
        for (std::uint16_t index = 0; index < 1'201; ++index) {
            platform::UUID::Bytes bytes{};
            bytes[0] = 0x10;
            bytes[14] = static_cast<std::uint8_t>(index >> 8);
            bytes[15] = static_cast<std::uint8_t>(index);
            const ListenEvent listen{
                .id = platform::UUID(bytes), .trackID = trackA.id, .recognizedAt = date(index)};
            // Changed after the listen took its id, so the publication's id differs from it in the
            // first byte alone.
            bytes[0] = 0x20;
            insertRecord(db, listen);
            insertRecord(db, ChannelPublication{.id = platform::UUID(bytes),
                                                .listenID = listen.id,
                                                .channelID = ChannelInstanceID{"files"},
                                                .publishedAt = date(index)});
            listens.push_back(listen);
        }
    });

    const auto contexts = build(listens);

    // This stops the test on a wrong size, since the loop indexes contexts by the positions of
    // listens.
    ASSERT_EQ(contexts.size(), listens.size());
    for (std::size_t index = 0; index < listens.size(); ++index) {
        ASSERT_EQ(contexts[index].listen, listens[index]);
        // Exactly one entry is expected; the assertion also guards the access to element 0 below.
        ASSERT_EQ(contexts[index].publications.size(), 1U);
        EXPECT_EQ(contexts[index].publications[0].listenID, listens[index].id);
    }
}

TEST_F(ListenContextTest, FetchTrackWithEnrichments) {
    database.insert(trackA);
    database.insert(trackB);
    const auto deezer = enrichment(trackA.id, ChannelType::deezer);
    database.insert(deezer);
    // An enrichment of the other track, which must not appear in trackA's result.
    database.insert(enrichment(trackB.id, ChannelType::spotify));
    const TrackSentiment like{.trackID = trackA.id, .setAt = date(7'000)};
    database.insert(like);

    const auto fetch = [&](const platform::UUID& id) {
        return database.queue().read(
            [&](platform::Database& db) { return fetchTrackWithEnrichments(db, id); });
    };

    // The parentheses keep the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(fetch(trackA.id),
              (TrackWithEnrichments{
                  .track = trackA, .enrichments = {{ChannelType::deezer, deezer}}, .sentiment = like}));
    EXPECT_EQ(fetch(uuid(99)), std::nullopt);
    EXPECT_EQ(fetch(trackA.id)->track.releaseYear(), 1994);
}

} // namespace
} // namespace orvell
