/*
 * Builds the evidence of a landmark hit for tests, from landmarks alone or with the fingerprint as
 * well, and holds its score against the bar. One helper fills in the landmark part, so both forms
 * count anchors alike.
 */
#include "platform/matching/testing/HitEvidence.h"

#include "platform/matching/LandmarkFingerprinter.h"
#include "platform/matching/QueryVotes.h"

namespace platform {

namespace {

void addLandmarkAnchors(MatchEvidence& evidence, const CatalogIndex& catalog, std::span<const Landmark> query,
                        const LandmarkHit& hit) {
    const auto& landmarks = catalog.landmarks();
    QueryVotes votes;
    // The expected anchors derive from the votes of the whole query, while those found are counted
    // at the hit's item and exact offset, with a tolerance of 0.
    landmarks.count(query, votes);
    evidence.expectedLandmarkAnchors = MatchEvidence::expectedAnchors(votes.sorted().size(), catalog);
    evidence.landmarkAnchors = landmarks.anchorsNear(query, hit.itemIndex, hit.offset, 0);
}

} // namespace

MatchEvidence landmarkEvidence(const CatalogIndex& catalog, std::span<const Landmark> query,
                               const LandmarkHit& hit) {
    MatchEvidence evidence;
    addLandmarkAnchors(evidence, catalog, query, hit);
    return evidence;
}

MatchEvidence evidenceAtLandmarkHit(const CatalogIndex& catalog, std::span<const Landmark> landmarks,
                                    std::span<const std::uint32_t> fingerprint, const LandmarkHit& hit) {
    // The hit's offset counts landmark frames, so it is turned into seconds for compareAt().
    auto evidence = MatchEvidence::ofFingerprint(
        catalog, fingerprint,
        catalog.compareAt(fingerprint, hit.itemIndex,
                          static_cast<double>(hit.offset) * LandmarkFingerprinter::frameSeconds()));
    addLandmarkAnchors(evidence, catalog, landmarks, hit);
    return evidence;
}

bool clearsBar(const CatalogIndex& catalog, const MatchEvidence& evidence) {
    return evidence.score() >= MatchEvidence::bar(catalog);
}

} // namespace platform
