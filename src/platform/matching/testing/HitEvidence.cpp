#include "platform/matching/testing/HitEvidence.h"

#include "platform/matching/LandmarkFingerprinter.h"
#include "platform/matching/QueryVotes.h"

namespace platform {

MatchEvidence landmarkEvidence(const CatalogIndex& catalog, std::span<const Landmark> query,
                               const LandmarkHit& hit) {
    const auto& landmarks = catalog.landmarks();
    QueryVotes votes;
    landmarks.count(query, votes);
    MatchEvidence evidence;
    evidence.expectedLandmarkAnchors = MatchEvidence::expectedAnchors(votes.sorted().size(), catalog);
    evidence.landmarkAnchors = landmarks.anchorsNear(query, hit.itemIndex, hit.offset, 0);
    return evidence;
}

MatchEvidence fingerprintEvidence(const CatalogIndex& catalog, std::span<const std::uint32_t> query,
                                  const CatalogHit& hit) {
    MatchEvidence evidence;
    evidence.fingerprint = hit;
    evidence.unrelatedRate = catalog.unrelatedRate(query, hit);
    return evidence;
}

MatchEvidence evidenceAtLandmarkHit(const CatalogIndex& catalog, std::span<const Landmark> landmarks,
                                    std::span<const std::uint32_t> fingerprint, const LandmarkHit& hit) {
    auto evidence = landmarkEvidence(catalog, landmarks, hit);
    evidence.fingerprint = catalog.compareAt(
        fingerprint, hit.itemIndex, static_cast<double>(hit.offset) * LandmarkFingerprinter::frameSeconds());
    if (evidence.fingerprint)
        evidence.unrelatedRate = catalog.unrelatedRate(fingerprint, *evidence.fingerprint);
    return evidence;
}

bool clearsBar(const CatalogIndex& catalog, const MatchEvidence& evidence) {
    return evidence.score() >= MatchEvidence::bar(catalog);
}

} // namespace platform
