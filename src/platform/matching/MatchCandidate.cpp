#include "platform/matching/MatchCandidate.h"

#include "platform/matching/Fingerprinter.h"
#include "platform/matching/LandmarkFingerprinter.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Measured on recorded music and generated songs in rooms with noise: unrelated music whose best
// items agreed with its fingerprint's had three landmark votes at most, while the excerpts that
// agreed lay within 0.2 s of each other.
constexpr std::size_t minimumVotes = 4;
constexpr double highestBitErrorRate = 0.42;
// With as few votes as that, excerpts agreed at 0.31 at most, and unrelated generated music heard
// with loud noise at 0.37.
constexpr double highestBitErrorRateWithFewestVotes = 0.33;
// On five more soundtracks (electronic, ambient, rock, orchestral; one composer's pieces resemble each
// other) another piece of the soundtrack agreed with a lead of one or two landmark votes and a
// fingerprint at 0.24-0.29, where excerpts that agreed with so small a lead came within 0.24 nearly
// always.
constexpr std::size_t agreementLead = 3;
constexpr double highestBitErrorRateWithSmallLead = 0.24;
// Unrelated music compared where its best landmark hit pointed came no closer than 0.30 over two
// seconds or more. Over fewer sub-fingerprints the five soundtracks' unrelated pieces came to 0.21
// with landmark hits that led the other items by up to two votes, and never below 0.25 with a lead of
// three.
constexpr std::size_t minimumConfirmedVotes = 2;
constexpr double highestConfirmedBitErrorRate = 0.25;
constexpr std::size_t shortComparison = 20;
constexpr double highestShortConfirmedBitErrorRate = 0.20;
constexpr std::size_t shortConfirmationLead = 3;
// Where the landmark hit of unrelated music led the other items by five votes or more, the fingerprint
// compared at it came no closer than 0.35 over two seconds or more, in all six soundtracks and the
// generated songs; excerpts in a room come to 0.26-0.31 with such a lead.
constexpr std::size_t longConfirmationLead = 5;
constexpr double highestBitErrorRateWellAhead = 0.31;
// A landmark hit nearly conclusive on its own needs less of the fingerprint: unrelated music whose
// hit reached 0.47 was compared no closer than 0.40, and where it was compared at 0.32 or closer its
// hit reached 0.38 at most.
constexpr double lowestNearlyConclusiveConfidence = 0.43;
constexpr double highestBitErrorRateNearlyConclusive = 0.30;
// Unrelated music whose best fingerprint alignment came closer than 0.23 had at most one landmark
// vote at it, while excerpts of four seconds in a room with noise often have two or more at a rate
// below 0.20.
constexpr std::size_t minimumVotesAtAlignment = 2;
constexpr double highestBitErrorRateWithVotes = 0.20;
// Over a short comparison unrelated music of the five soundtracks came to 0.165 with two landmark
// votes at its alignment.
constexpr std::size_t fewestVotesForShortComparison = 3;
constexpr double highestShortBitErrorRateWithVotes = 0.16;
// At unrelated music's fingerprint alignments the landmarks gave at most 1.3 times the votes of the
// other items' best in a room, and 5 against 3 where a generated song heard with loud noise and no
// room resembled another's repeated passage.
constexpr double leadAtAlignment = 2.0;
// Where unrelated music's fingerprint alignment had two landmark votes or more at it, its confidence
// was 0.12 at most, with or without a room or noise; a long comparison's weighted bits keep unrelated
// music far from the bar (a plain count let it reach 0.41 with two votes).
constexpr double lowestConfidenceWithVotes = 0.30;
constexpr std::size_t minimumVotesWithConfidence = 2;
// On a soundtrack of one composer an unrelated piece of it reached a confidence of 0.40-0.48 over
// twelve seconds with three or four votes, at an alignment that led the item's alignments around it by
// under 0.04.
constexpr double leadOverNearbyWithVotes = 0.05;
// Where unrelated pieces of the five soundtracks reached the fingerprint's confidence on their own,
// their best alignment led the item's alignments half a second to two seconds away by under 0.10,
// and by under 0.04 where it came closer than 0.20 (a held chord heard in a room); the right
// recordings mostly lead by far more.
constexpr double closeBitErrorRate = 0.20;
constexpr double leadOverNearbyWhenClose = 0.05;
constexpr double leadOverNearby = 0.10;

bool leadsNearby(const CatalogHit& hit, std::optional<double> nearbyRate, double lead) {
    return !nearbyRate || *nearbyRate - hit.bitErrorRate >= lead;
}

} // namespace

MatchCandidate MatchCandidate::of(const LandmarkHit& hit) {
    return {hit.itemIndex, static_cast<double>(hit.offset) * LandmarkFingerprinter::frameSeconds(),
            LandmarkIndex::confidence(hit)};
}

MatchCandidate MatchCandidate::of(const CatalogHit& hit) {
    return {hit.itemIndex, static_cast<double>(hit.offset) * Fingerprinter::itemSeconds(), hit.confidence};
}

std::optional<MatchCandidate> MatchCandidate::from(const LandmarkHit& hit) {
    if (hit.votes < minimumVotes || hit.votes <= hit.otherItemsVotes) return std::nullopt;
    return of(hit);
}

std::optional<MatchCandidate> MatchCandidate::from(const CatalogHit& hit) {
    if (hit.bitErrorRate > highestBitErrorRate) return std::nullopt;
    return of(hit);
}

bool MatchCandidate::standsOutNearby(const CatalogHit& hit, std::optional<double> nearbyRate) {
    return leadsNearby(hit, nearbyRate,
                       hit.bitErrorRate <= closeBitErrorRate ? leadOverNearbyWhenClose : leadOverNearby);
}

std::optional<MatchCandidate> MatchCandidate::confirmed(const LandmarkHit& hit,
                                                        const std::optional<CatalogHit>& comparison) {
    if (hit.votes < minimumConfirmedVotes || !comparison || comparison->itemIndex != hit.itemIndex)
        return std::nullopt;
    const auto confidence = LandmarkIndex::confidence(hit);
    const bool isShort = comparison->comparedItems < shortComparison;
    const bool wellAhead =
        hit.votes >= hit.otherItemsVotes + (isShort ? shortConfirmationLead : longConfirmationLead);
    const double bar = isShort
                           ? (wellAhead ? highestConfirmedBitErrorRate : highestShortConfirmedBitErrorRate)
                           : (wellAhead ? highestBitErrorRateWellAhead : highestConfirmedBitErrorRate);
    const bool close = comparison->bitErrorRate <= bar;
    const bool nearlyConclusive = !isShort && confidence >= lowestNearlyConclusiveConfidence &&
                                  comparison->bitErrorRate <= highestBitErrorRateNearlyConclusive;
    if (!close && !nearlyConclusive) return std::nullopt;
    return MatchCandidate{hit.itemIndex,
                          static_cast<double>(comparison->offset) * Fingerprinter::itemSeconds(),
                          std::max(LandmarkIndex::matchThreshold, confidence)};
}

std::optional<MatchCandidate> MatchCandidate::confirmed(const CatalogHit& hit, std::size_t landmarkVotes,
                                                        std::size_t otherItemsLandmarkVotes,
                                                        std::optional<double> nearbyRate) {
    const bool fewVotesForItsLength =
        hit.comparedItems < shortComparison && landmarkVotes < fewestVotesForShortComparison;
    const bool closeWithVotes = landmarkVotes >= minimumVotesAtAlignment &&
                                hit.bitErrorRate <= (fewVotesForItsLength ? highestShortBitErrorRateWithVotes
                                                                          : highestBitErrorRateWithVotes);
    const bool votesAhead =
        landmarkVotes >= minimumVotes && hit.bitErrorRate <= highestBitErrorRate &&
        static_cast<double>(landmarkVotes) >= leadAtAlignment * static_cast<double>(otherItemsLandmarkVotes);
    const bool nearlyConfidentWithVotes = landmarkVotes >= minimumVotesWithConfidence &&
                                          hit.confidence >= lowestConfidenceWithVotes &&
                                          leadsNearby(hit, nearbyRate, leadOverNearbyWithVotes);
    if (!closeWithVotes && !votesAhead && !nearlyConfidentWithVotes) return std::nullopt;
    auto match = of(hit);
    match.confidence = std::max(CatalogIndex::matchThreshold, hit.confidence);
    return match;
}

std::optional<MatchCandidate> MatchCandidate::agreement(const std::optional<LandmarkHit>& landmarks,
                                                        const std::optional<CatalogHit>& fingerprint) {
    const auto landmarkCandidate = landmarks ? from(*landmarks) : std::nullopt;
    const auto fingerprintCandidate = fingerprint ? from(*fingerprint) : std::nullopt;
    if (!landmarkCandidate || !fingerprintCandidate ||
        landmarkCandidate->itemIndex != fingerprintCandidate->itemIndex ||
        std::abs(landmarkCandidate->offsetSeconds - fingerprintCandidate->offsetSeconds) >
            offsetToleranceSeconds)
        return std::nullopt;
    if (landmarks->votes == minimumVotes && fingerprint->bitErrorRate > highestBitErrorRateWithFewestVotes)
        return std::nullopt;
    if (landmarks->votes < landmarks->otherItemsVotes + agreementLead &&
        fingerprint->bitErrorRate > highestBitErrorRateWithSmallLead)
        return std::nullopt;
    // Either kind alone would have had to reach its bar; together they reach it at least.
    const double combined = 1 - (1 - landmarkCandidate->confidence) * (1 - fingerprintCandidate->confidence);
    return MatchCandidate{fingerprintCandidate->itemIndex, fingerprintCandidate->offsetSeconds,
                          std::max({combined, LandmarkIndex::matchThreshold, CatalogIndex::matchThreshold})};
}

} // namespace platform
