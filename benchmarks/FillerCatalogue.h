#pragma once

#include "platform/matching/CatalogIndex.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The catalogue of `entries` filled up to `trackCount` tracks with filler tracks: the fingerprint of
// one of a few long generated songs, started at a random item and XORed with a random mask of 16
// bits, which keeps the track's own succession of sub-fingerprints and spreads the tracks over the
// index like distinct recordings, and the landmarks of the same stretch of the song with their hashes
// permuted by an odd multiplier and an addend of the track's own (a bijection of the hash space).
// Real music is spread less evenly, so lookups in a real catalogue of the same size may cost
// somewhat more. Generated songs hold fewer landmarks than recorded music: given
// `landmarksPerFrame`, a filler's landmarks come from a longer stretch of the song, brought into the
// track's length, so that the track holds as many as recorded music would.
std::shared_ptr<const CatalogIndex> filledIndex(std::vector<CatalogEntry> entries, std::size_t trackCount,
                                                std::optional<double> landmarksPerFrame = std::nullopt);

} // namespace platform
