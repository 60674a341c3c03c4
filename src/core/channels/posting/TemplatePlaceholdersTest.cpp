/*
 * Checks which placeholders a listen offers, with which values and in which order. A bare sample
 * listen gives the shortest list, a fully enriched one the longest, and a table of small
 * variations covers the album fallback, links that are missing and the release year. Comparisons
 * run on (id, value) pairs, which leaves the localised labels out except for one direct check.
 */
#include "core/channels/posting/TemplatePlaceholders.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/SampleListens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

// The placeholders as (id, value) pairs.
using Values = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Keeps the order of the list and the difference between a missing and an empty value, so
// comparing two results checks both.
Values values(const TrackWithContext& listen) {
    Values result;
    for (const auto& placeholder : templatePlaceholders(listen))
        result.emplace_back(placeholder.id, placeholder.value);
    return result;
}

TEST(TemplatePlaceholdersTest, ABareListenOffersTitleArtistAndAnEmptyAppleMusicLink) {
    const auto placeholders = templatePlaceholders(sampleListen());
    EXPECT_EQ(values(sampleListen()),
              (Values{{"title", "Teardrop"}, {"artist", "Massive Attack"}, {"appleMusicURL", std::nullopt}}));
    // The pairs do not carry labels, so this one is read from the list itself; index 2 is the
    // third and last entry.
    EXPECT_EQ(placeholders.at(2).displayName, "Apple Music URL");
}

// The ListenBrainz link reads the web host from the settings.
TEST(TemplatePlaceholdersTest, EveryServiceLinkYearAndAlbumInTheirOrder) {
    const ChannelTestEnvironment environment;
    // The services are given in another order than the expected one, so the result must follow the
    // order of templatePlaceholders. The album titles "S" and "D" differ from Last.fm's
    // "Mezzanine", so taking the album from Spotify or Deezer would show.
    auto listen = withEnrichments(
        sampleListen(), {sampleEnrichment(ChannelType::spotify, "https://open.spotify.com/track/1", "S"),
                         sampleEnrichment(ChannelType::rocksky, "https://rocksky.app/song/1", std::nullopt),
                         sampleEnrichment(ChannelType::deezer, "https://www.deezer.com/track/1", "D"),
                         sampleEnrichment(ChannelType::lastfm, "https://www.last.fm/music/x", "Mezzanine")});
    // This entry has no url on purpose. The link has to come from the external id set next, not
    // from a stored address.
    listen.enrichments[ChannelType::listenbrainz] =
        sampleEnrichment(ChannelType::listenbrainz, std::nullopt, std::nullopt);
    listen.enrichments[ChannelType::listenbrainz].externalID = "8f3471b5-7e6a-48da-86a9-c1c07a0f47ae";
    listen.track.appleMusicURL = "https://music.apple.com/song/1";
    // A full date, of which only the year may appear in the result.
    listen.track.firstReleaseDate = "1998-04-20";

    // The ListenBrainz value is asked of the listen instead of being written out, so the test
    // checks its place in the list and not the form of the link. The album comes from Last.fm
    // because the sample track has none.
    EXPECT_EQ(values(listen), (Values{{"title", "Teardrop"},
                                      {"artist", "Massive Attack"},
                                      {"appleMusicURL", "https://music.apple.com/song/1"},
                                      {"lastfmURL", "https://www.last.fm/music/x"},
                                      {"listenbrainzURL", *listen.listenBrainzRecordingURL()},
                                      {"deezerURL", "https://www.deezer.com/track/1"},
                                      {"rockskyURL", "https://rocksky.app/song/1"},
                                      {"spotifyURL", "https://open.spotify.com/track/1"},
                                      {"releaseYear", "1998"},
                                      {"album", "Mezzanine"}}));
}

// One row: what the track and at most one service know, and the placeholders that should follow
// from it.
struct AlbumAndYearCase {
    const char* name;
    std::optional<std::string> trackAlbum;
    std::optional<ServiceEnrichment> enrichment;
    std::optional<std::string> releaseDate;
    // Only what is expected after title, artist and appleMusicURL; empty when nothing is added.
    Values extra;
};

class TemplateAlbumAndYearTest : public ::testing::TestWithParam<AlbumAndYearCase> {};

TEST_P(TemplateAlbumAndYearTest, OffersOnlyWhatTheListenHas) {
    auto listen = sampleListen();
    // Both fields are assigned even when the row holds nothing, so the sample's own values cannot
    // leak into a row.
    listen.track.albumTitle = GetParam().trackAlbum;
    listen.track.firstReleaseDate = GetParam().releaseDate;
    // Stored under the enrichment's own channel id, the key by which templatePlaceholders looks
    // services up.
    if (GetParam().enrichment) listen.enrichments[GetParam().enrichment->channelID] = *GetParam().enrichment;
    // These three are offered whatever the row holds, the link without a value since no row sets
    // one.
    auto expected =
        Values{{"title", "Teardrop"}, {"artist", "Massive Attack"}, {"appleMusicURL", std::nullopt}};
    expected.insert(expected.end(), GetParam().extra.begin(), GetParam().extra.end());
    EXPECT_EQ(values(listen), expected);
}

// The first two rows show the album order: "Mezzanine" of the track beats "Other" of Last.fm, and
// Last.fm's title serves only when the track has none. The Deezer row has an album but adds
// nothing, because that source is not used. The Spotify row has an entry without a link, which
// must not turn into an empty placeholder. The last two rows differ in the date alone: "1998" is a
// year by itself, while "late 1998" does not yield one.
INSTANTIATE_TEST_SUITE_P(
    Listens, TemplateAlbumAndYearTest,
    ::testing::Values(AlbumAndYearCase{"TrackAlbumBeforeLastFM",
                                       "Mezzanine",
                                       sampleEnrichment(ChannelType::lastfm, std::nullopt, "Other"),
                                       std::nullopt,
                                       {{"album", "Mezzanine"}}},
                      AlbumAndYearCase{"LastFMAlbumWhenTheTrackHasNone",
                                       std::nullopt,
                                       sampleEnrichment(ChannelType::lastfm, std::nullopt, "Mezzanine"),
                                       std::nullopt,
                                       {{"album", "Mezzanine"}}},
                      AlbumAndYearCase{"DeezerAlbumAloneIsNotUsed",
                                       std::nullopt,
                                       sampleEnrichment(ChannelType::deezer, std::nullopt, "Mezzanine"),
                                       std::nullopt,
                                       {}},
                      AlbumAndYearCase{"EnrichmentWithoutURLOffersNoLink",
                                       std::nullopt,
                                       sampleEnrichment(ChannelType::spotify, std::nullopt, std::nullopt),
                                       std::nullopt,
                                       {}},
                      AlbumAndYearCase{
                          "YearAlone", std::nullopt, std::nullopt, "1998", {{"releaseYear", "1998"}}},
                      AlbumAndYearCase{"DateThatIsNoNumber", std::nullopt, std::nullopt, "late 1998", {}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace orvell
