#pragma once

#include "platform/matching/CatalogIndex.h"
#include "platform/matching/LandmarkIndex.h"
#include "platform/matching/MatchEvidence.h"

#include <cstdint>
#include <span>

namespace platform {

// The evidence for the hit a lookup found, weighed as the session weighs it, for tests and
// benchmarks that make the lookups themselves.

// The query's anchors found at the hit's item and offset, against those that unrelated audio
// touching as many postings has there: the landmarks' evidence alone.
MatchEvidence landmarkEvidence(const CatalogIndex& catalog, std::span<const Landmark> query,
                               const LandmarkHit& hit);
// The landmarks' evidence with the fingerprint compared at the hit, as the session weighs a landmark
// hit.
MatchEvidence evidenceAtLandmarkHit(const CatalogIndex& catalog, std::span<const Landmark> landmarks,
                                    std::span<const std::uint32_t> fingerprint, const LandmarkHit& hit);

// Whether the evidence reaches the score a candidate needs in the catalogue.
bool clearsBar(const CatalogIndex& catalog, const MatchEvidence& evidence);

} // namespace platform
