#pragma once

#include "platform/matching/CatalogIndex.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// What a query shows for one candidate, an item at one time offset, and how improbable that is for
// audio that is not the item's recording. Each kind of evidence is scored as -log10 of its tail
// probability under a null model of unrelated audio:
// - the query's anchor peaks with landmarks found at the offset, against the anchors unrelated audio
//   has there, which follow from the postings the query's landmarks touched, spread over the
//   catalogue's offsets;
// - the fingerprint's agreement at the offset, against the rate that unrelated audio with the same
//   balance of set and clear bits reaches there (music that holds a chord agrees in the bits it holds
//   whatever it is), over as many sub-fingerprints as were compared.
// The two are combined by Stouffer's method, so evidence of both kinds at one item and offset adds
// up and a kind that speaks against it takes away, and the candidate is a match when the combined score
// clears one bar: the false matches per lookup that a listener can bear, made stricter by the number of
// offsets a lookup searches.
struct MatchEvidence {
    // Query anchor peaks with a landmark found in the item at the offset, give or take a frame (see
    // LandmarkIndex::anchorsNear).
    std::size_t landmarkAnchors = 0;
    // The anchors unrelated audio has at one offset, give or take a frame (see expectedAnchors).
    double expectedLandmarkAnchors = 0;
    // The fingerprint compared at the offset; none where it does not cover most of the query there.
    std::optional<CatalogHit> fingerprint;
    // The rate unrelated audio reaches over the items compared (see CatalogIndex::unrelatedRate);
    // one half where it is not known.
    std::optional<double> unrelatedRate;

    double landmarkScore() const;
    double fingerprintScore() const;
    // Standard errors by which the fingerprint comes closer than unrelated audio; negative where it
    // agrees less.
    double fingerprintDeviate() const;
    // Both kinds combined as -log10 of a tail: the sum of their standard normal deviates,
    // scaled back to one deviate; either alone where only it is at hand (landmarks where the
    // catalogue has them, the fingerprint where it was compared).
    double score() const;

    // The fingerprint's evidence where the query was compared as `compared` (none where it was not):
    // its agreement against the rate unrelated audio reaches over the same items.
    static MatchEvidence ofFingerprint(const CatalogIndex& catalog, std::span<const std::uint32_t> query,
                                       std::optional<CatalogHit> compared);
    // The anchors found at one offset of unrelated audio whose landmarks touched `postingsTouched`
    // postings of the catalogue.
    static double expectedAnchors(std::size_t postingsTouched, const CatalogIndex& catalog);
    // Offsets a lookup searches: the catalogue's frames, told by its landmarks, or for a catalogue
    // without landmarks by its items taken as songs of usual length.
    static double alignmentsSearched(const CatalogIndex& catalog);
    // The score a candidate must reach in the catalogue.
    static double bar(const CatalogIndex& catalog);
    // The score mapped to 0…1, 0.5 at the bar, for a match's confidence.
    static double confidence(double score, double bar);
};

} // namespace platform
