#include "platform/matching/MatchEvidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace platform {
namespace {

CatalogHit comparison(double bitErrorRate, std::size_t comparedItems,
                      BitCounting counting = BitCounting::weighted) {
    return CatalogHit{.itemIndex = 0,
                      .offset = 0,
                      .comparedItems = comparedItems,
                      .bitErrorRate = bitErrorRate,
                      .counting = counting};
}

// The chance that a Poisson count of mean `mean` reaches `events`, summed term by term from there.
double poissonTail(int events, double mean) {
    double tail = 0;
    for (int count = events; count < events + 100; ++count)
        tail += std::exp(count * std::log(mean) - mean - std::lgamma(count + 1));
    return tail;
}

MatchEvidence landmarksOnly(std::size_t anchors, double expected) {
    MatchEvidence evidence;
    evidence.landmarkAnchors = anchors;
    evidence.expectedLandmarkAnchors = expected;
    return evidence;
}

MatchEvidence fingerprintOnly(CatalogHit hit, std::optional<double> unrelatedRate = std::nullopt) {
    MatchEvidence evidence;
    evidence.fingerprint = hit;
    evidence.unrelatedRate = unrelatedRate;
    return evidence;
}

// A catalogue of `items` items of `landmarksPerItem` landmarks each, spread over the hashes.
std::shared_ptr<const CatalogIndex> catalogue(std::size_t items, std::size_t landmarksPerItem) {
    std::mt19937 random(3);
    std::vector<CatalogEntry> entries;
    for (std::size_t item = 0; item < items; ++item) {
        CatalogEntry entry;
        entry.item.identifier = "item-" + std::to_string(item);
        entry.fingerprint.assign(40, static_cast<std::uint32_t>(random()));
        for (std::uint32_t time = 0; time < landmarksPerItem; ++time)
            entry.landmarks.push_back(
                {static_cast<std::uint32_t>(random()) & ((1U << LandmarkFingerprinter::hashBits) - 1), time});
        entries.push_back(std::move(entry));
    }
    return std::make_shared<const CatalogIndex>(std::move(entries));
}

TEST(MatchEvidenceTest, LandmarkAnchorsScoreByHowFarTheyExceedWhatUnrelatedAudioHas) {
    EXPECT_EQ(landmarksOnly(0, 0.01).landmarkScore(), 0);
    EXPECT_NEAR(landmarksOnly(1, 100).landmarkScore(), 0, 1e-9) << "far fewer anchors than chance finds";
    EXPECT_LT(landmarksOnly(10, 0.01).landmarkScore(), landmarksOnly(20, 0.01).landmarkScore());
    EXPECT_GT(landmarksOnly(10, 0.001).landmarkScore(), landmarksOnly(10, 0.01).landmarkScore())
        << "the fewer postings the query touched, the less chance explains its anchors";
    // Counted in groups of 2.6: thirteen anchors weigh as five groups, where chance finds 2.6 anchors
    // a Poisson tail of five events at a mean of one.
    EXPECT_NEAR(landmarksOnly(13, 2.6).landmarkScore(), -std::log10(poissonTail(5, 1)), 1e-6);
    // Far in the tail the series keeps its digits: 30 groups where chance finds 0.05 have a tail of
    // about e^-0.05 0.05^30 / 30!.
    const double farTail = (30 * std::log(0.05) - 0.05 - std::lgamma(31)) / std::log(10.0);
    EXPECT_NEAR(landmarksOnly(78, 0.13).landmarkScore(), -farTail, 0.01);
}

TEST(MatchEvidenceTest, FingerprintAgreementScoresAgainstWhatUnrelatedAudioReachesThere) {
    EXPECT_EQ(MatchEvidence{}.fingerprintScore(), 0) << "nothing compared";
    EXPECT_NEAR(fingerprintOnly(comparison(0.5, 40)).fingerprintScore(), std::log10(2.0), 1e-9)
        << "as close as unrelated audio comes: an even chance";
    EXPECT_NEAR(fingerprintOnly(comparison(0.12, 40), 0.12).fingerprintScore(), std::log10(2.0), 1e-9)
        << "a held chord agrees in the bits it holds whatever holds it";
    EXPECT_LT(fingerprintOnly(comparison(0.35, 40)).fingerprintScore(),
              fingerprintOnly(comparison(0.30, 40)).fingerprintScore());
    EXPECT_LT(fingerprintOnly(comparison(0.35, 20)).fingerprintScore(),
              fingerprintOnly(comparison(0.35, 80)).fingerprintScore())
        << "the same rate over more sub-fingerprints";
    EXPECT_LT(fingerprintOnly(comparison(0.30, 40), 0.40).fingerprintScore(),
              fingerprintOnly(comparison(0.30, 40), 0.48).fingerprintScore())
        << "bits that are mostly set or clear leave less to tell";
    EXPECT_LT(fingerprintOnly(comparison(0.30, 40, BitCounting::weighted)).fingerprintScore(),
              fingerprintOnly(comparison(0.30, 40, BitCounting::plain)).fingerprintScore())
        << "a weighted count spreads wider";
    // A rate's spread over n items is 0.164 sqrt(n) / (n + 11.25) counting bits alike: five standard
    // errors under the unrelated rate over 25 items are a normal tail of 2.9e-7.
    const auto fiveStandardErrors = [](std::size_t items, double unrelated) {
        const auto n = static_cast<double>(items);
        return fingerprintOnly(
            comparison(unrelated - 5 * 0.164 * std::sqrt(n) / (n + 11.25), items, BitCounting::plain),
            unrelated);
    };
    EXPECT_NEAR(fiveStandardErrors(25, 0.5).fingerprintScore(), -std::log10(2.8665e-7), 1e-3);
    EXPECT_NEAR(fiveStandardErrors(6, 0.41).fingerprintDeviate(), 5, 1e-9)
        << "a few items spread less about the rate their own bits give";
    EXPECT_TRUE(std::isfinite(fingerprintOnly(comparison(0.0, 400)).fingerprintScore())) << "far in the tail";
}

// The score is read from a closed form near the mean and an asymptotic one far out: where they meet
// it must not step back, nor anywhere a rate falls.
TEST(MatchEvidenceTest, TheFingerprintScoreRisesSteadilyAsTheRateFalls) {
    for (const auto counting : {BitCounting::plain, BitCounting::weighted}) {
        double previous = 0;
        // Steps of a ten-thousandth, a few hundredths of a standard error each.
        for (int step = 5000; step >= 0; --step) {
            const double rate = step / 10'000.0;
            const double score = fingerprintOnly(comparison(rate, 60, counting)).fingerprintScore();
            ASSERT_TRUE(std::isfinite(score)) << rate;
            EXPECT_GE(score, previous) << rate;
            previous = score;
        }
    }
    const double bar = MatchEvidence::bar(*catalogue(10, 1'000));
    EXPECT_GT(fingerprintOnly(comparison(0.10, 60)).fingerprintScore(), bar);
    EXPECT_LT(fingerprintOnly(comparison(0.45, 60)).fingerprintScore(), bar);
}

// Evidence of each kind with the given score: votes above a Poisson mean, and a rate as many
// standard errors under the baseline as the score takes.
MatchEvidence scoring(double landmarkPart, double fingerprintPart) {
    MatchEvidence evidence;
    if (landmarkPart > 0) {
        // Five groups of 2.6 anchors, at the mean whose tail the score takes, found by halving.
        evidence.landmarkAnchors = 13;
        double low = 1e-12;
        double high = 10;
        while (high / low > 1 + 1e-12) {
            const double mean = std::sqrt(low * high);
            (-std::log10(poissonTail(5, mean)) > landmarkPart ? low : high) = mean;
        }
        evidence.expectedLandmarkAnchors = 2.6 * low;
    }
    if (fingerprintPart <= 0) return evidence;
    double z = 0;
    while (fingerprintOnly(comparison(0.5 - z * 0.125 / 10, 100)).fingerprintScore() < fingerprintPart)
        z += 0.001;
    evidence.fingerprint = comparison(0.5 - z * 0.125 / 10, 100);
    return evidence;
}

// The standard normal deviate of a score: the z whose upper tail is 10^-score.
double deviateOf(double score) {
    double low = 0;
    double high = 40;
    while (high - low > 1e-9) {
        const double middle = (low + high) / 2;
        (-std::log10(0.5 * std::erfc(middle / std::sqrt(2.0))) < score ? low : high) = middle;
    }
    return low;
}

TEST(MatchEvidenceTest, EvidenceOfBothKindsAtOneAlignmentAddsUp) {
    for (const auto& [landmarkPart, fingerprintPart] :
         {std::pair{8.0, 8.0}, {12.0, 1.0}, {2.0, 12.0}, {4.0, 4.0}}) {
        const auto evidence = scoring(landmarkPart, fingerprintPart);
        EXPECT_NEAR(evidence.landmarkScore(), landmarkPart, 1e-6);
        EXPECT_NEAR(evidence.fingerprintScore(), fingerprintPart, 0.05);
        // Stouffer's method: the two deviates summed and scaled back to one deviate.
        const double combined =
            (deviateOf(evidence.landmarkScore()) + deviateOf(evidence.fingerprintScore())) / std::sqrt(2.0);
        EXPECT_NEAR(deviateOf(evidence.score()), combined, 1e-3) << landmarkPart << " + " << fingerprintPart;
    }
    const double bar = 13.5;
    EXPECT_GT(scoring(9, 9).score(), bar) << "two kinds that each fall short";
    EXPECT_LT(scoring(12, 0).score(), bar);
    EXPECT_NEAR(scoring(12, 0).score(), 12, 1e-6) << "the catalogue's landmarks alone";
}

TEST(MatchEvidenceTest, AKindThatSpeaksAgainstTheCandidateTakesAway) {
    // Twenty anchors where a shared drum loop left them, and a fingerprint further off than
    // unrelated audio with its bits comes.
    auto evidence = landmarksOnly(20, 0.01);
    const double landmarks = evidence.landmarkScore();
    EXPECT_GT(landmarks, 15);
    evidence.fingerprint = comparison(0.55, 17, BitCounting::plain);
    evidence.unrelatedRate = 0.47;
    EXPECT_LT(evidence.fingerprintDeviate(), 0);
    EXPECT_LT(evidence.score(), 8);
    // Landmarks that show nothing dilute a close fingerprint, no more: votes that chance explains are
    // no evidence against the item.
    auto close = fingerprintOnly(comparison(0.25, 60));
    const double alone = close.fingerprintScore();
    close.expectedLandmarkAnchors = 0.01;
    const double diluted = deviateOf(alone) / std::sqrt(2.0);
    EXPECT_NEAR(close.score(), -std::log10(0.5 * std::erfc(diluted / std::sqrt(2.0))), 1e-3);
}

TEST(MatchEvidenceTest, TheBarRisesWithTheOffsetsALookupSearches) {
    const auto small = catalogue(10, 1'000);
    const auto large = catalogue(100, 1'000);
    EXPECT_NEAR(MatchEvidence::bar(*large) - MatchEvidence::bar(*small), 1, 1e-6);
    // Four and a half thousand lookups an hour and one false listen in a hundred hours, times the
    // offsets searched.
    EXPECT_NEAR(MatchEvidence::bar(*small),
                std::log10(4'500 / 0.01 * MatchEvidence::alignmentsSearched(*small)), 1e-9);
    EXPECT_GT(MatchEvidence::expectedAnchors(1'000, *small), MatchEvidence::expectedAnchors(1'000, *large))
        << "the same postings spread over more offsets";
}

TEST(MatchEvidenceTest, ACatalogueWithoutLandmarksSearchesItsItemsAsSongs) {
    std::vector<CatalogEntry> entries(20);
    for (std::size_t item = 0; item < entries.size(); ++item) {
        entries[item].item.identifier = std::to_string(item);
        entries[item].fingerprint.assign(40, static_cast<std::uint32_t>(item));
    }
    const CatalogIndex index(std::move(entries));
    EXPECT_GT(MatchEvidence::alignmentsSearched(index), 20 * 3 * 60 / LandmarkFingerprinter::frameSeconds());
}

TEST(MatchEvidenceTest, ConfidenceIsOneHalfAtTheBar) {
    EXPECT_DOUBLE_EQ(MatchEvidence::confidence(13, 13), 0.5);
    EXPECT_LT(MatchEvidence::confidence(12, 13), 0.5);
    EXPECT_GT(MatchEvidence::confidence(30, 13), 0.5);
    EXPECT_LT(MatchEvidence::confidence(300, 13), 1.0);
    EXPECT_EQ(MatchEvidence::confidence(0, 13), 0);
}

} // namespace
} // namespace platform
