#pragma once

#include "platform/matching/CatalogIndex.h"
#include "platform/matching/LandmarkIndex.h"

#include <cstddef>
#include <optional>

namespace platform {

// The best item of a lookup that falls short of its own kind's bar but still stands out. The two
// kinds of evidence fail in different ways (the fingerprint's bits are smeared by a room, the
// landmarks are few in a short or noisy query), so when the best of each names the same item at
// the same time, chance is an unlikely reason: unrelated music seldom leads either lookup to one
// item, let alone both to one item and one offset.
struct MatchCandidate {
    std::size_t itemIndex = 0;
    // Where in the item the query starts.
    double offsetSeconds = 0;
    double confidence = 0;

    static MatchCandidate of(const LandmarkHit& hit);
    static MatchCandidate of(const CatalogHit& hit);
    // A landmark hit with a few votes, more than any other item's.
    static std::optional<MatchCandidate> from(const LandmarkHit& hit);
    // A fingerprint alignment clearly closer than unrelated audio comes.
    static std::optional<MatchCandidate> from(const CatalogHit& hit);

    // Whether a fingerprint alignment confident on its own also stands out from the item's alignments
    // around it (see CatalogIndex::nearbyRate): music of one composer and one sound, held notes
    // above all, comes as close as a room leaves the right recording, but at many alignments alike.
    static bool standsOutNearby(const CatalogHit& hit, std::optional<double> nearbyRate);

    // A landmark hit whose item the fingerprint, compared at the one alignment the hit names, finds
    // far closer than unrelated audio comes at such an alignment, or a little less close when the
    // hit is nearly conclusive on its own or well ahead of the other items. Over a short comparison
    // only a hit well ahead of the other items may be as far as a long one.
    static std::optional<MatchCandidate> confirmed(const LandmarkHit& hit,
                                                   const std::optional<CatalogHit>& comparison);

    // A fingerprint alignment confirmed by the item's landmark votes at it, given the most votes any
    // other item had at the latest landmark lookup and the item's lowest rate at the alignments
    // around it: a close alignment (unrelated music comes that close over a few seconds, but then
    // without landmarks at it) where the landmarks vote at all; one the fingerprint is nearly
    // confident of on its own, with a few votes, that stands out from the alignments around it; or
    // one where they vote as for a landmark lookup's best item and well ahead of every other item.
    // The last finds an item whose repeated passages leave its landmarks' own best offset in doubt.
    static std::optional<MatchCandidate> confirmed(const CatalogHit& hit, std::size_t landmarkVotes,
                                                   std::size_t otherItemsLandmarkVotes,
                                                   std::optional<double> nearbyRate);

    // How far apart the two kinds' offsets may lie and still name one alignment.
    static constexpr double offsetToleranceSeconds = 0.25;

    // The match the candidates of both lookups make when they name one item at one offset, give or
    // take the offsets' resolution, and the fingerprint comes closer the fewer landmarks vote and the
    // less they lead; its confidence combines theirs and is at least the bar of either kind.
    static std::optional<MatchCandidate> agreement(const std::optional<LandmarkHit>& landmarks,
                                                   const std::optional<CatalogHit>& fingerprint);
};

} // namespace platform
