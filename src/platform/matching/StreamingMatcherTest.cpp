/*
 * Streams generated songs and silence through a StreamingMatcher and checks which item it names,
 * at which offset and after how much audio. The audio is cut from a catalogued song with
 * excerpt(), degraded where a test needs it, and handed over until a verdict comes back. The
 * expected offset is the place in the song where the matched stretch of audio begins, so it also
 * tells a continued fingerprint from a restarted one. Noise is drawn from fixed seeds, so a run
 * can be repeated. One test leaves the matcher out and scores searches of the index directly.
 */
#include "platform/matching/StreamingMatcher.h"

#include "platform/matching/Fingerprinter.h"
#include "platform/matching/LookupSchedule.h"
#include "platform/matching/MatchingError.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/matching/testing/HitEvidence.h"
#include "platform/matching/testing/TestCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace platform {
namespace {

// Tests that need other entries copy entries() and build an index of their own, so this shared one
// stays as it is for the rest.
const TestCatalog& catalog() {
    return TestCatalog::shared();
}

// `song` is an index into the catalogue's entries; `startSeconds` is where the excerpt begins in
// that song, and so the offset the match should report.
struct ExcerptCase {
    std::size_t song;
    double startSeconds;
};

class ExcerptTest : public testing::TestWithParam<ExcerptCase> {};

TEST_P(ExcerptTest, MatchesItsSongAtItsOffsetBeforeTheAudioRunsOut) {
    const auto [song, start] = GetParam();
    StreamingMatcher matcher(catalog().index());

    const auto verdict = feedInBuffers(matcher, excerpt(catalog().song(song), start, 12));

    ASSERT_TRUE(verdict && verdict->mediaItem);
    EXPECT_EQ(verdict->mediaItem->shazamID, catalog().identifier(song));
    EXPECT_EQ(verdict->mediaItem->title, catalog().entries()[song].item.title);
    EXPECT_NEAR(verdict->mediaItem->matchOffset, start, 2 * Fingerprinter::itemSeconds());
    EXPECT_GE(verdict->mediaItem->confidence, 0.5F) << "a score at the bar is one half";
    // The excerpt is as long as the default limit of 12 s, so a verdict before 8 s came from a
    // regular lookup and not from the one at the limit.
    EXPECT_LT(matcher.audioSeconds(), 8);
}

// excerpt() cuts short at the end of a song without complaint, so a start needs 12 s of song after
// it for the full length: 17.9 s needs a song of 29.9 s.
INSTANTIATE_TEST_SUITE_P(Songs, ExcerptTest,
                         testing::Values(ExcerptCase{0, 3}, ExcerptCase{2, 17.3}, ExcerptCase{4, 17.9}));

TEST(StreamingMatcherTest, UnrelatedAudioEndsWithoutMatchAfterTwelveSeconds) {
    StreamingMatcher matcher(catalog().index());
    const auto unrelated = TestCatalog::unrelatedSong(20);

    const auto verdict = feedInBuffers(matcher, unrelated);

    // The outer optional says that a verdict was reached, the inner one that it names no item.
    ASSERT_TRUE(verdict);
    EXPECT_FALSE(verdict->mediaItem);
    EXPECT_NEAR(matcher.audioSeconds(), 12, 1e-6);
    EXPECT_FALSE(feedInBuffers(matcher, unrelated)) << "a second verdict";
}

TEST(StreamingMatcherTest, TheLastAudioBeforeTheLimitCountsInTheFinalLookup) {
    // Streamed, 4 s of audio leave too few sub-fingerprints for a lookup until the audio ends; the
    // landmarks, which answer sooner, are looked up only then too.
    StreamingMatcher::Options options;
    options.maximumAudioSeconds = 4;
    options.firstLookupSeconds = options.maximumAudioSeconds;
    StreamingMatcher matcher(catalog().index(), options);

    // With 8 s on offer and a limit of 4 s, it is the limit that ends the listening, and
    // audioSeconds() stays at 4.
    const auto verdict = feedInBuffers(matcher, excerpt(catalog().song(1), 12, 8));

    ASSERT_TRUE(verdict && verdict->mediaItem);
    EXPECT_EQ(verdict->mediaItem->shazamID, catalog().identifier(1));
    EXPECT_NEAR(matcher.audioSeconds(), 4, 1e-6);
}

TEST(StreamingMatcherTest, ExcerptInNoiseAndReverberationStillMatches) {
    for (const double snr : {10.0, 3.0}) {
        auto audio = withRoomReverb(excerpt(catalog().song(3), 11, 12));
        // Noise goes in after the reverberation, so the ratio is measured against the reverberant
        // sound: at 3 dB the noise has half its power.
        addWhiteNoise(audio, snr, 7);
        StreamingMatcher matcher(catalog().index());

        const auto verdict = feedInBuffers(matcher, audio);

        ASSERT_TRUE(verdict && verdict->mediaItem) << snr << " dB";
        EXPECT_EQ(verdict->mediaItem->shazamID, catalog().identifier(3)) << snr << " dB";
    }
}

TEST(StreamingMatcherTest,
     AFingerprintHitUnderTheBarIsComparedAgainOverTheAudioHeardUntilTheNextLandmarkLookup) {
    // The song has no landmarks, so no landmark hit names it: a verdict at a landmark lookup comes
    // from its fingerprint hit, which fell short at its own lookup, compared again over the longer
    // query. Compared only at the fingerprint's lookups, it is named 0.75 s later.
    auto entries = catalog().entries();
    // Only this copy loses the landmarks; the song keeps its fingerprint and can still be found by
    // it.
    entries[1].landmarks.clear();
    const auto index = std::make_shared<const CatalogIndex>(std::move(entries));
    const StreamingMatcher::Options options;
    const LookupSchedule schedule(options.firstLookupSeconds, options.lookupPeriodSeconds);
    struct Case {
        double snr;
        std::uint32_t seed;
    };
    for (const auto [snr, seed] : {Case{-5, 1}, Case{-6, 2}}) {
        auto audio = withRoomReverb(excerpt(catalog().song(1), 7, 12));
        addWhiteNoise(audio, snr, seed);
        StreamingMatcher matcher(index, options);

        const auto verdict = feedInBuffers(matcher, audio);

        ASSERT_TRUE(verdict && verdict->mediaItem) << snr << " dB";
        EXPECT_EQ(verdict->mediaItem->shazamID, catalog().identifier(1)) << snr << " dB";
        // Rounds to the nearest landmark lookup. These fall at 2, 3.5 and 5 s, so a verdict at
        // 5.05 s gives (5.05 - 2) / 1.5 = 2.03, lookup 2. A verdict at a fingerprint lookup, such
        // as 4.25 s, lies 0.75 s from either neighbour and fails the tolerance of 0.1 s.
        const auto lookup = static_cast<std::size_t>(
            std::lround((matcher.audioSeconds() - options.firstLookupSeconds) / options.lookupPeriodSeconds));
        EXPECT_NEAR(matcher.audioSeconds(), schedule.timeOf(LookupSchedule::Kind::landmarks, lookup), 0.1)
            << snr << " dB: named at " << matcher.audioSeconds() << " s, not at a landmark lookup";
    }
}

TEST(StreamingMatcherTest, TheFingerprintsEvidenceFallsAsNoiseRises) {
    const auto& index = *catalog().index();
    const auto clean = excerpt(catalog().song(1), 9, 10);
    // Infinity lets the first level pass the comparison, as it has none before it.
    double previous = std::numeric_limits<double>::infinity();
    for (const double snr : {40.0, 10.0, 0.0, -6.0, -20.0}) {
        auto audio = clean;
        addWhiteNoise(audio, snr, 11);
        const auto query = Fingerprinter::fingerprint(toInt16(audio), TestCatalog::sampleRate);
        const auto hit = index.search(query);
        // No hit, or a hit on another song, scores 0. Each score must be strictly lower than the
        // last, so a miss at an early level leaves the next one a score below 0 to reach.
        const double score =
            hit && hit->itemIndex == 1 ? MatchEvidence::ofFingerprint(index, query, *hit).score() : 0;
        EXPECT_LT(score, previous) << snr << " dB";
        if (snr == 40.0) {
            EXPECT_GE(score, MatchEvidence::bar(index)) << "nearly clean audio";
        }
        previous = score;
    }
    EXPECT_LT(previous, MatchEvidence::bar(index)) << "audio buried in noise";
}

TEST(StreamingMatcherTest, SilenceMatchesNothingEvenWhenASongStartsSilent) {
    // Five seconds of digital silence open the added song, so silent audio has a like stretch in
    // the catalogue to be mistaken for.
    std::vector<float> silentStart(5 * TestCatalog::sampleRate, 0.0F);
    const auto song = TestCatalog::unrelatedSong(20, 1);
    silentStart.insert(silentStart.end(), song.begin(), song.end());
    auto entries = catalog().entries();
    entries.push_back(generatedEntry(1, silentStart));
    StreamingMatcher matcher(std::make_shared<const CatalogIndex>(std::move(entries)));

    // 13 s run past the limit of 12 s, so a verdict is due even though nothing is found.
    const auto verdict = feedInBuffers(matcher, std::vector<float>(13 * TestCatalog::sampleRate, 0.0F));

    ASSERT_TRUE(verdict);
    EXPECT_FALSE(verdict->mediaItem);
}

TEST(StreamingMatcherTest, ATimeGapStartsTheFingerprintAfresh) {
    StreamingMatcher matcher(catalog().index());
    const auto before = TestCatalog::unrelatedSong(3, 2);
    ASSERT_FALSE(feedInBuffers(matcher, before));

    const auto afterGap = static_cast<std::int64_t>(before.size()) + 3 * TestCatalog::sampleRate;
    const auto verdict = feedInBuffers(matcher, excerpt(catalog().song(4), 20, 9), afterGap);

    ASSERT_TRUE(verdict && verdict->mediaItem);
    EXPECT_EQ(verdict->mediaItem->shazamID, catalog().identifier(4));
    // Had the first 3 s and the 3 s gap stayed in the fingerprint, the offset would lie 6 s
    // earlier, at 14 s.
    EXPECT_NEAR(verdict->mediaItem->matchOffset, 20, 2 * Fingerprinter::itemSeconds());
}

TEST(StreamingMatcherTest, AShortGapIsBridgedAndCountsAsAudio) {
    StreamingMatcher matcher(catalog().index());
    const auto first = excerpt(catalog().song(2), 5, 1);
    ASSERT_FALSE(feedInBuffers(matcher, first));
    const auto gap = TestCatalog::sampleRate / 10;

    // The song runs on through the gap: from 5 s, 1 s heard and 0.1 s missed lead to 6.1 s, so the
    // bridged audio stays aligned with it.
    const auto verdict = feedInBuffers(matcher, excerpt(catalog().song(2), 6.1, 10),
                                       static_cast<std::int64_t>(first.size()) + gap);

    ASSERT_TRUE(verdict && verdict->mediaItem);
    EXPECT_EQ(verdict->mediaItem->shazamID, catalog().identifier(2));
    // A fingerprint started afresh after the gap would report 6.1 s instead.
    EXPECT_NEAR(verdict->mediaItem->matchOffset, 5, 2 * Fingerprinter::itemSeconds());
}

TEST(StreamingMatcherTest, AudioCapturedAtSixteenKilohertzMatchesAtItsOffset) {
    // A generated song made at 16 kHz is the catalogued song: the same notes at another rate.
    constexpr int rate = 16'000;
    const auto song = generateSong(TestCatalog::firstSeed + 3, TestCatalog::songSeconds, rate);
    const auto samples = toInt16(excerpt(song, 9, 10, rate));
    StreamingMatcher matcher(catalog().index());

    std::optional<MatchVerdict> verdict;
    // Each buffer holds 0.1 s, or 1,600 frames. subspan() must not reach past the end, which holds
    // as 10 s make 160,000 frames, a multiple of the buffer size. Sample times count frames at 16
    // kHz too.
    for (std::size_t first = 0; first < samples.size() && !verdict; first += rate / 10)
        verdict = matcher.feed(std::span(samples).subspan(first, rate / 10), rate,
                               static_cast<std::int64_t>(first));

    ASSERT_TRUE(verdict && verdict->mediaItem);
    EXPECT_EQ(verdict->mediaItem->shazamID, catalog().identifier(3));
    EXPECT_NEAR(verdict->mediaItem->matchOffset, 9, 2 * Fingerprinter::itemSeconds());
}

TEST(StreamingMatcherTest, AudioWithoutSampleRateIsAnError) {
    StreamingMatcher matcher(catalog().index());
    const std::vector<std::int16_t> samples(100, 0);
    try {
        matcher.feed(samples, 0, std::nullopt);
        // FAIL() returns from the test, so the handler below sees only what feed() throws.
        FAIL() << "no error";
    } catch (const MatchingError& error) {
        EXPECT_EQ(error.errorCode(), MatchingErrorCode::invalidAudioFormat);
        EXPECT_EQ(error.code(), 100);
    }
}

} // namespace
} // namespace platform
