/*
 * Pins down when MatchCandidate accepts evidence, with hand-built landmark and fingerprint hits
 * and no audio or catalogue. Two helpers turn an item, a time in seconds and a few strengths into
 * the hits the lookups would give, and each test runs a table of named cases through one of the
 * decisions: standing out alone, agreement of both kinds, confirmation of one kind by the other,
 * and standing out from nearby alignments. The tables hold pairs just either side of a bar, so
 * moving a threshold should show up as a named case. Accepted matches must also reach a confidence
 * of 0.5.
 */
#include "platform/matching/MatchCandidate.h"

#include "platform/matching/Fingerprinter.h"
#include "platform/matching/LandmarkFingerprinter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

// Takes seconds and rounds them to whole landmark frames, the unit of the hit's offset, so the
// time read back may differ by up to half a frame. The votes at other offsets stay at 1, so no
// case here depends on them.
LandmarkHit landmarkHit(std::size_t item, double offsetSeconds, std::size_t votes, std::size_t otherVotes) {
    return LandmarkHit{.itemIndex = item,
                       .offset = std::llround(offsetSeconds / LandmarkFingerprinter::frameSeconds()),
                       .votes = votes,
                       .otherItemsVotes = otherVotes,
                       .otherOffsetsVotes = 1};
}

// About two seconds of sub-fingerprints and more make a long comparison; fewer, a short one.
constexpr std::size_t longComparisonItems = 30;
// The two lengths lie well to either side of the boundary: a hit of 8 votes against 2 is confirmed
// at a rate of 0.30 over 30 items but not over 14. Where exactly short turns into long is not
// tested.
constexpr std::size_t shortComparisonItems = 14;

// The offset is rounded to whole sub-fingerprints, a different grid from the landmarks', so equal
// seconds need not give equal times in the two hits. The confidence of 0.05 is low on purpose:
// unless a case overrides it, acceptance has to come from the rate and the votes.
CatalogHit fingerprintHit(std::size_t item, double offsetSeconds, double bitErrorRate,
                          std::size_t comparedItems = longComparisonItems) {
    return CatalogHit{.itemIndex = item,
                      .offset = std::llround(offsetSeconds / Fingerprinter::itemSeconds()),
                      .comparedItems = comparedItems,
                      .bitErrorRate = bitErrorRate,
                      .otherItemsRate = 0.40,
                      .confidence = 0.05};
}

// Both a minimum count and a strict lead are needed: 4 votes against 3 pass, while 3 against 1
// fail despite the wider lead, and 5 against 5 fail as a tie.
TEST(MatchCandidateTest, OnlyHitsThatStandOutAreCandidates) {
    const struct {
        LandmarkHit hit;
        bool candidate;
    } landmarkCases[] = {
        {landmarkHit(3, 10, 4, 3), true},
        {landmarkHit(3, 10, 3, 1), false},  // too few votes
        {landmarkHit(3, 10, 5, 5), false},  // another item as good
        {landmarkHit(3, 10, 9, 12), false}, // another item better
    };
    for (const auto& [hit, candidate] : landmarkCases)
        EXPECT_EQ(MatchCandidate::from(hit).has_value(), candidate)
            << hit.votes << " against " << hit.otherItemsVotes;

    EXPECT_TRUE(MatchCandidate::from(fingerprintHit(3, 10, 0.38)));
    // The helper gives the other items a rate of 0.40, closer than this 0.42, and the hit still
    // passes: a fingerprint candidate is judged without having to lead the other items.
    EXPECT_TRUE(MatchCandidate::from(fingerprintHit(3, 10, 0.42)));
    EXPECT_FALSE(MatchCandidate::from(fingerprintHit(3, 10, 0.43))) << "as close as unrelated audio comes";
}

// The weaker the landmarks, the closer the fingerprint: 5 votes against 2 get by with 0.36,
// whereas the narrow leads of 4 against 3 and 9 against 7 are paired with 0.24 and 0.22.
TEST(MatchCandidateTest, AgreementOnOneItemAtOneTimeIsAMatch) {
    const struct {
        const char* name;
        LandmarkHit landmarks;
        double bitErrorRate;
    } cases[] = {
        {"votes ahead", landmarkHit(7, 42.0, 5, 2), 0.36},
        {"the fewest votes and a close fingerprint", landmarkHit(7, 42.0, 4, 3), 0.24},
        {"a small lead and a close fingerprint", landmarkHit(7, 42.0, 9, 7), 0.22},
    };
    for (const auto& [name, landmarks, bitErrorRate] : cases) {
        // The offsets lie about 0.1 s apart, inside the tolerance of 0.25 s, so the two hits still
        // name one alignment.
        const auto agreed = MatchCandidate::agreement(landmarks, fingerprintHit(7, 42.1, bitErrorRate));

        // Must be an ASSERT: it leaves the test on an empty result, which the lines below would
        // otherwise dereference.
        ASSERT_TRUE(agreed) << name;
        EXPECT_EQ(agreed->itemIndex, 7U);
        EXPECT_NEAR(agreed->offsetSeconds, 42.1, Fingerprinter::itemSeconds());
        EXPECT_GE(agreed->confidence, 0.5) << "a match passes the default confidence bar";
        EXPECT_LE(agreed->confidence, 1.0);
    }
}

TEST(MatchCandidateTest, DisagreementOrAMissingSideIsNoMatch) {
    // With a fingerprint at 0.36 this hit makes a match in the test above, so the cases that reuse
    // it fail for the one thing they change. An offset of 42.5 s, for example, is 0.5 s away,
    // twice the tolerance.
    const auto landmarks = landmarkHit(7, 42.0, 5, 2);
    const struct {
        const char* name;
        std::optional<LandmarkHit> landmarks;
        std::optional<CatalogHit> fingerprint;
    } cases[] = {
        {"another item", landmarks, fingerprintHit(8, 42.0, 0.36)},
        {"another time in the item", landmarks, fingerprintHit(7, 42.5, 0.36)},
        {"a repeat of the passage", landmarks, fingerprintHit(7, 12.0, 0.36)},
        {"a fingerprint as far as unrelated audio comes", landmarks, fingerprintHit(7, 42.0, 0.43)},
        {"the fewest votes and a fingerprint hardly closer than unrelated music", landmarkHit(7, 42.0, 4, 3),
         fingerprintHit(7, 42.0, 0.37)},
        {"landmarks no better than another item's", landmarkHit(7, 42.0, 5, 5), fingerprintHit(7, 42.0, 0.2)},
        {"a small lead and a fingerprint as close as a piece of one soundtrack comes to another",
         landmarkHit(7, 42.0, 5, 3), fingerprintHit(7, 42.0, 0.28)},
        {"no fingerprint hit", landmarks, std::nullopt},
        {"no landmark hit", std::nullopt, fingerprintHit(7, 42.0, 0.36)},
    };
    for (const auto& [name, landmarkSide, fingerprint] : cases)
        EXPECT_FALSE(MatchCandidate::agreement(landmarkSide, fingerprint)) << name;
}

TEST(MatchCandidateTest, ALandmarkHitIsConfirmedByAFingerprintFarCloserThanChanceAtItsAlignment) {
    // Three votes against another item's five would be no candidate alone. The comparison at the
    // hit's own alignment can still confirm it, at 0.25 or closer.
    const auto hit = landmarkHit(7, 42.0, 3, 5);
    const auto comparison = [](std::size_t item, double bitErrorRate) {
        return std::optional(fingerprintHit(item, 42.1, bitErrorRate));
    };
    const auto shortComparison = [](std::size_t item, double bitErrorRate) {
        return std::optional(fingerprintHit(item, 42.1, bitErrorRate, shortComparisonItems));
    };
    // Votes buy a looser bar, within limits. Over a long comparison, 8 against 3 pass at 0.31 but
    // not at 0.35, and 6 against 2 fail at 0.30. A short one is stricter: 4 against 3 pass at 0.19
    // and fail at 0.22, and only the wider lead of 6 against 3 is let through at 0.25.
    const struct {
        const char* name;
        LandmarkHit hit;
        std::optional<CatalogHit> comparison;
        bool confirmed;
    } cases[] = {
        {"close", hit, comparison(7, 0.20), true},
        {"at the bar", hit, comparison(7, 0.25), true},
        {"as close as unrelated music came", hit, comparison(7, 0.30), false},
        {"nearly conclusive, a little less close", landmarkHit(7, 42.0, 8, 2), comparison(7, 0.30), true},
        {"well ahead of the other items, a little less close", landmarkHit(7, 42.0, 8, 3),
         comparison(7, 0.31), true},
        {"well ahead of the other items, as close as unrelated music came", landmarkHit(7, 42.0, 8, 3),
         comparison(7, 0.35), false},
        {"nearly conclusive, as far as unrelated music came", landmarkHit(7, 42.0, 8, 2), comparison(7, 0.40),
         false},
        {"short of nearly conclusive", landmarkHit(7, 42.0, 6, 2), comparison(7, 0.30), false},
        {"a single vote", landmarkHit(7, 42.0, 1, 0), comparison(7, 0.20), false},
        {"another item compared", hit, comparison(8, 0.20), false},
        {"nothing to compare", hit, std::nullopt, false},
        {"short, close", landmarkHit(7, 42.0, 4, 3), shortComparison(7, 0.19), true},
        {"short, as close as another piece of one soundtrack came", landmarkHit(7, 42.0, 4, 3),
         shortComparison(7, 0.22), false},
        {"short, at the bar with votes well ahead", landmarkHit(7, 42.0, 6, 3), shortComparison(7, 0.25),
         true},
        {"short and nearly conclusive, a little less close", landmarkHit(7, 42.0, 8, 2),
         shortComparison(7, 0.30), false},
    };
    for (const auto& [name, landmarks, fingerprint, confirmed] : cases) {
        const auto match = MatchCandidate::confirmed(landmarks, fingerprint);
        EXPECT_EQ(match.has_value(), confirmed) << name;
        // Rejected cases have no match to read, and a wrong verdict is already recorded by the
        // check above, which does not stop the loop.
        if (!match) continue;
        EXPECT_EQ(match->itemIndex, 7U);
        EXPECT_NEAR(match->offsetSeconds, 42.1, Fingerprinter::itemSeconds());
        EXPECT_GE(match->confidence, 0.5) << name;
    }
}

// Covers three ways to be confirmed: a close rate with two votes, near confidence with two votes,
// and a far rate with votes well ahead, such as 9 against 4 at 0.30. A single vote is not enough
// in either of the first two.
TEST(MatchCandidateTest, AFingerprintAlignmentIsConfirmedByLandmarkVotesAtIt) {
    const struct {
        const char* name;
        double bitErrorRate;
        std::size_t landmarkVotes;
        std::size_t otherItemsVotes;
        double confidence;
        bool confirmed;
        // The defaulted fields come last so that most rows can leave them out; a row that sets the
        // nearby rate has to give the length too.
        std::size_t comparedItems = longComparisonItems;
        std::optional<double> nearbyRate = std::nullopt;
    } cases[] = {
        {"close with two votes", 0.12, 2, 5, 0.05, true},
        {"at the bar", 0.20, 2, 5, 0.05, true},
        {"as close as unrelated music came", 0.23, 6, 5, 0.05, false},
        {"a single vote", 0.10, 1, 0, 0.05, false},
        {"no votes", 0.05, 0, 0, 0.05, false},
        {"far, but votes well ahead of the other items", 0.30, 9, 4, 0.05, true},
        {"far, and votes not far enough ahead", 0.30, 5, 3, 0.05, false},
        {"far, with too few votes to lead", 0.30, 3, 0, 0.05, false},
        {"too far for any number of votes", 0.45, 40, 0, 0.05, false},
        {"nearly confident with two votes", 0.29, 2, 5, 0.30, true},
        {"nearly confident with a single vote", 0.29, 1, 5, 0.45, false},
        {"two votes where the fingerprint is as confident as unrelated music came", 0.31, 2, 6, 0.12, false},
        {"short and close with two votes", 0.15, 2, 5, 0.05, true, shortComparisonItems},
        {"short with two votes, as close as unrelated music came", 0.18, 2, 5, 0.05, false,
         shortComparisonItems},
        {"short and a little less close with three votes", 0.18, 3, 5, 0.05, true, shortComparisonItems},
        {"nearly confident, ahead of the alignments around it", 0.32, 3, 3, 0.48, true, longComparisonItems,
         0.40},
        {"nearly confident, as close a second away", 0.32, 3, 3, 0.48, false, longComparisonItems, 0.35},
        {"close with two votes, as close a second away", 0.15, 2, 5, 0.05, true, longComparisonItems, 0.16},
    };
    // The names bind by position, so they must follow the order of the struct's fields; several
    // share a type, and a swap would compile.
    for (const auto& [name, bitErrorRate, landmarkVotes, otherItemsVotes, confidence, confirmed,
                      comparedItems, nearbyRate] : cases) {
        auto hit = fingerprintHit(4, 17.3, bitErrorRate, comparedItems);
        hit.confidence = confidence;
        const auto match = MatchCandidate::confirmed(hit, landmarkVotes, otherItemsVotes, nearbyRate);
        EXPECT_EQ(match.has_value(), confirmed) << name;
        if (!match) continue;
        EXPECT_EQ(match->itemIndex, 4U);
        EXPECT_NEAR(match->offsetSeconds, 17.3, Fingerprinter::itemSeconds());
        EXPECT_GE(match->confidence, 0.5) << name;
    }
}

// No fixed margin fits these rows: a lead of 0.06 is enough at a rate of 0.15, but 0.09 is too
// little at 0.26. With no nearby rate to compare, the alignment counts as standing out.
TEST(MatchCandidateTest, AConfidentFingerprintAlignmentMustStandOutFromTheAlignmentsAroundIt) {
    const struct {
        const char* name;
        double bitErrorRate;
        std::optional<double> nearbyRate;
        bool standsOut;
    } cases[] = {
        {"a recording", 0.25, 0.45, true},
        {"a far alignment as close a second away", 0.26, 0.35, false},
        {"a close alignment well ahead", 0.15, 0.21, true},
        {"a held chord, as close everywhere", 0.15, 0.18, false},
        {"no alignment around to compare", 0.25, std::nullopt, true},
    };
    for (const auto& [name, bitErrorRate, nearbyRate, standsOut] : cases)
        EXPECT_EQ(MatchCandidate::standsOutNearby(fingerprintHit(2, 30, bitErrorRate), nearbyRate), standsOut)
            << name;
}

} // namespace
} // namespace platform
