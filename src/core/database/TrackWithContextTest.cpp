/*
 * Checks what a listen's context says about likes, pending work, publications, outbox entries and
 * the recording address. The contexts are filled by hand rather than read from a database. The
 * builders below tie their rows to track 1 or listen 2 and take the varying parts as arguments, so
 * a test can build an expected value a second time and compare it whole.
 */
#include "core/database/TrackWithContext.h"

#include "core/database/testing/RecordsTestDatabase.h"
#include "platform/defaults/UserDefaultsKey.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

using testing::date;
using testing::uuid;

// Leaves the sentiment, enrichments, publications and outbox entries empty, and two calls give
// equal values. The equality test relies on that: whatever differs later was put there by the
// test.
TrackWithContext context() {
    return TrackWithContext{
        .track = Track{.id = uuid(1), .title = "Sour Times", .artist = "Portishead", .firstHeardAt = date(0)},
        .listen = ListenEvent{.id = uuid(2), .trackID = uuid(1), .recognizedAt = date(1'000)},
    };
}

// The number becomes the publication's own identifier, which is how a test tells apart two
// publications to the same instance.
ChannelPublication publication(std::uint8_t number, std::string instanceID) {
    return ChannelPublication{
        .id = uuid(number), .listenID = uuid(2), .channelID = ChannelInstanceID{std::move(instanceID)}};
}

ChannelOutbox outboxEntry(std::uint8_t number, std::string instanceID, OutboxStatus status) {
    return ChannelOutbox{.id = uuid(number),
                         .listenID = uuid(2),
                         .channelID = ChannelInstanceID{std::move(instanceID)},
                         .status = status};
}

// The status is failed in each enrichment made here, so the tests that expect an address also show
// that the status plays no part. The page address is filled in too, and must not turn up as the
// recording address.
ServiceEnrichment enrichment(ChannelType type, std::optional<std::string> externalID) {
    return ServiceEnrichment{.trackID = uuid(1),
                             .channelID = type,
                             .status = ServiceEnrichmentStatus::failed,
                             .url = "https://example.com/page",
                             .externalID = std::move(externalID)};
}

TEST(TrackWithContextTest, IsLikedExactlyWithASentiment) {
    auto liked = context();
    EXPECT_FALSE(liked.isLiked());
    liked.sentiment = TrackSentiment{.trackID = uuid(1), .setAt = date(5)};
    EXPECT_TRUE(liked.isLiked());
}

TEST(TrackWithContextTest, HasPendingOutboxWhileAnEntryWaitsOrIsInFlight) {
    using enum OutboxStatus;
    // In both mixed lists that count as pending, the deciding entry comes second, so looking at
    // the first entry alone would not pass.
    const struct {
        std::vector<OutboxStatus> statuses;
        bool pending;
    } cases[] = {
        {{}, false},
        {{completed, failed}, false},
        {{completed, inFlight}, true},
        {{failed, pending}, true},
        {{pending}, true},
    };
    for (const auto& testCase : cases) {
        auto value = context();
        // Counting up from 10 gives the entries of one context distinct identifiers, although they
        // all name the same instance.
        std::uint8_t number = 10;
        for (const auto status : testCase.statuses)
            value.outboxEntries.push_back(outboxEntry(number++, "lastfm", status));
        EXPECT_EQ(value.hasPendingOutbox(), testCase.pending) << testCase.statuses.size() << " entries";
    }
}

TEST(TrackWithContextTest, LookupsByInstanceTakeTheFirstMatch) {
    auto value = context();
    // Publications 11 and 12 go to the same instance and differ only in identifier, so the
    // expected 11 proves that the earlier one wins.
    value.publications = {publication(10, "maloja"), publication(11, "lastfm"), publication(12, "lastfm")};
    value.outboxEntries = {outboxEntry(20, "lastfm", OutboxStatus::failed),
                           outboxEntry(21, "maloja", OutboxStatus::completed),
                           outboxEntry(22, "maloja", OutboxStatus::pending)};

    EXPECT_EQ(value.publication(ChannelInstanceID{"lastfm"}), publication(11, "lastfm"));
    // Instance identifiers are compared with regard to case, so "LastFM" does not find "lastfm".
    EXPECT_EQ(value.publication(ChannelInstanceID{"LastFM"}), std::nullopt);
    EXPECT_EQ(value.publication(ChannelInstanceID{"bluesky"}), std::nullopt);
    // Position decides here, not status: the completed entry 21 is returned although the pending
    // entry 22 follows it.
    EXPECT_EQ(value.outboxEntry(ChannelInstanceID{"maloja"})->id, uuid(21));
    EXPECT_EQ(value.outboxEntry(ChannelInstanceID{"spotify"}), std::nullopt);
}

TEST(TrackWithContextTest, PublicationForTypeReadsTheTypeFromTheInstanceIdentifier) {
    auto value = context();
    // "listenbrainz:0A7F" counts as the listenbrainz type and stands before the plain
    // "listenbrainz", so 11 is expected and not 12. "lbCompatible1" yields no type, so asking for
    // lbCompatible finds nothing.
    value.publications = {publication(10, "lbCompatible1"), publication(11, "listenbrainz:0A7F"),
                          publication(12, "listenbrainz"), publication(13, "lastfm")};

    EXPECT_EQ(value.publicationForType(ChannelType::listenbrainz)->id, uuid(11));
    EXPECT_EQ(value.publicationForType(ChannelType::lastfm)->id, uuid(13));
    EXPECT_EQ(value.publicationForType(ChannelType::lbCompatible), std::nullopt);
    EXPECT_EQ(value.publicationForType(ChannelType::maloja), std::nullopt);
}

TEST(TrackWithContextTest, ListenBrainzRecordingURLComesFromTheExternalIdentifier) {
    // The identifier must be usable in a URL as it stands. "a%2Fb" passes through without being
    // decoded or escaped again, while a space, a "%" without two hex digits and a second "#" each
    // give no address. An identifier under lastfm is ignored, since only the listenbrainz entry is
    // consulted.
    const struct {
        EnrichmentsByType enrichments;
        std::optional<std::string> url;
    } cases[] = {
        {{}, std::nullopt},
        {{{ChannelType::listenbrainz, enrichment(ChannelType::listenbrainz, std::nullopt)}}, std::nullopt},
        {{{ChannelType::lastfm, enrichment(ChannelType::lastfm, "8f3471b5")}}, std::nullopt},
        {{{ChannelType::listenbrainz,
           enrichment(ChannelType::listenbrainz, "8f3471b5-7e6a-48da-86a9-c1c07a0f47ae")}},
         "https://listenbrainz.org/recording/8f3471b5-7e6a-48da-86a9-c1c07a0f47ae"},
        {{{ChannelType::listenbrainz, enrichment(ChannelType::listenbrainz, "a%2Fb")}},
         "https://listenbrainz.org/recording/a%2Fb"},
        {{{ChannelType::listenbrainz, enrichment(ChannelType::listenbrainz, "two words")}}, std::nullopt},
        {{{ChannelType::listenbrainz, enrichment(ChannelType::listenbrainz, "100%")}}, std::nullopt},
        {{{ChannelType::listenbrainz, enrichment(ChannelType::listenbrainz, "a#b#c")}}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        auto value = context();
        value.enrichments = testCase.enrichments;
        EXPECT_EQ(value.listenBrainzRecordingURL(), testCase.url);
        // Both types hand their enrichments to the same free function, so one table of cases
        // serves for both.
        const TrackWithEnrichments track{.track = value.track, .enrichments = testCase.enrichments};
        EXPECT_EQ(track.listenBrainzRecordingURL(), testCase.url);
    }
}

TEST(TrackWithContextTest, IdentityIsTheListenAndEqualityCoversEveryField) {
    const auto first = context();
    auto second = context();
    // An outbox entry takes part in equality but not in identity, so the two contexts now differ
    // while their identifiers still match.
    second.outboxEntries.push_back(outboxEntry(10, "lastfm", OutboxStatus::pending));

    EXPECT_EQ(first.id(), second.id());
    EXPECT_NE(first, second);
    second.outboxEntries.clear();
    EXPECT_EQ(first, second);
    second.enrichments.emplace(ChannelType::deezer, enrichment(ChannelType::deezer, "1"));
    EXPECT_NE(first, second);

    // Here the identity is the track's, number 1, whereas a context reports its listen's, number
    // 2.
    const TrackWithEnrichments track{.track = first.track};
    EXPECT_EQ(track.id(), uuid(1));
    EXPECT_FALSE(track.isLiked());
}

} // namespace
} // namespace orvell
