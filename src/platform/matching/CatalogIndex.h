#pragma once

#include "platform/matching/CatalogItem.h"
#include "platform/matching/LandmarkIndex.h"
#include "platform/matching/QueryVotes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

struct CatalogEntry {
    CatalogItem item;
    std::vector<std::uint32_t> fingerprint;
    // None for an item fingerprinted before landmarks were stored; it is matched on its
    // fingerprint alone.
    std::vector<Landmark> landmarks;
};

// How a comparison counted the bits in which query and reference differ: each alike, or weighted
// by how well each tells a recording heard in a room (see countWeightedBitErrors).
enum class BitCounting { plain, weighted };

// The best alignment of a query against the catalogue.
struct CatalogHit {
    std::size_t itemIndex = 0;
    // Reference item aligned with the query's first item; negative when the query starts before the
    // recording.
    std::int64_t offset = 0;
    std::size_t comparedItems = 0;
    double bitErrorRate = 1;
    BitCounting counting = BitCounting::plain;
};

// The arrays a CatalogIndex reads beside its items, held in memory or in a mapped index file.
struct CatalogIndexParts {
    std::span<const std::uint32_t> fingerprintStarts;
    std::span<const std::uint32_t> fingerprints;
    std::span<const std::uint32_t> bucketStarts;
    std::span<const std::uint32_t> postings;
    LandmarkIndexParts landmarks;
};

// The catalogue's fingerprints with an inverted index from sub-fingerprint keys to
// positions, immutable and safe to share between threads.
//
// A key is a subset of each sub-fingerprint's bits, the most noise-robust first, narrower for small
// catalogues and wider for large ones so that a bucket holds a few positions. Under noise and
// reverberation a query item's key rarely survives whole, so every key within two bits of it is
// looked up as well. Each position found votes for one alignment of the query with the catalogue:
// chance finds scatter over many alignments, while the right one collects votes from several query
// items. The most-voted alignments are compared over the whole query, and the lowest bit-error rate
// wins. The items' landmarks are indexed beside, for lookups that need less audio and survive
// more noise.
class CatalogIndex {
public:
    explicit CatalogIndex(std::vector<CatalogEntry> entries);
    // The index of `items` whose parts another index of them gave, read where `storage` keeps them;
    // throws std::invalid_argument when the parts do not fit the items or each other.
    CatalogIndex(std::vector<CatalogItem> items, const CatalogIndexParts& parts,
                 std::shared_ptr<const void> storage);

    CatalogIndexParts parts() const;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const CatalogItem& item(std::size_t index) const { return items_[index]; }
    const std::vector<CatalogItem>& items() const { return items_; }
    std::size_t keyBits() const { return keyBits_; }
    const LandmarkIndex& landmarks() const { return landmarks_; }

    // None when the query is empty or no alignment overlaps enough of it.
    // The query compared with one item where it starts `offsetSeconds` into it, at the closest
    // alignment within an item either side; none when they share less than most of the query.
    std::optional<CatalogHit> compareAt(std::span<const std::uint32_t> query, std::size_t itemIndex,
                                        double offsetSeconds) const;
    // The rate that audio unrelated to the hit's item would reach over the items it compared, with
    // its bits set as often as the query's are and beside reference items set as often as those are
    // (see unrelatedBitErrorRate), counted as the hit counted; none when the hit's items do not lie
    // in the query and the item.
    std::optional<double> unrelatedRate(std::span<const std::uint32_t> query, const CatalogHit& hit) const;
    std::optional<CatalogHit> search(std::span<const std::uint32_t> query) const;
    // The same for a query that grows between lookups: `votes` holds the votes of its items searched
    // before, and gains those of the items added since. A query shorter than the one counted is taken
    // as a new query.
    std::optional<CatalogHit> search(std::span<const std::uint32_t> query, QueryVotes& votes) const;

private:
    // The catalogue position of the query's first item plus `queryShift`, which keeps it positive,
    // and the number of query items whose lookups found it.
    struct Alignment {
        std::uint32_t shiftedStart;
        std::uint32_t votes;
    };

    std::uint32_t keyOf(std::uint32_t subFingerprint) const;
    // The query aligned with the item `offset` reference items after the item's start.
    std::optional<CatalogHit> compare(std::span<const std::uint32_t> query, std::size_t itemIndex,
                                      std::int64_t offset) const;
    std::size_t itemAt(std::size_t position) const;
    // The alignments most query items voted for, by position.
    std::vector<Alignment> likelyAlignments(std::span<const std::uint32_t> query, QueryVotes& votes) const;

    static std::vector<std::vector<Landmark>> takeLandmarks(std::vector<CatalogEntry>& entries);

    // Sets the key's width and what follows from it for a catalogue of `positions` sub-fingerprints.
    void chooseKey(std::size_t positions);

    LandmarkIndex landmarks_;
    std::vector<CatalogItem> items_;
    std::span<const std::uint32_t> fingerprints_;
    // Position of each item's first sub-fingerprint in fingerprints_, and the end.
    std::span<const std::uint32_t> starts_;
    std::size_t keyBits_ = 0;
    std::size_t stopWordLimit_ = 0;
    std::span<const std::uint32_t> bucketStarts_;
    std::span<const std::uint32_t> postings_;
    // The key bits that each byte of a sub-fingerprint holds, by the byte's value: a key is looked up
    // for every query item and every posting as the index is built.
    std::array<std::array<std::uint32_t, 256>, 4> keyBytes_{};
    // The keys to look up for a query item, as differences from its own key.
    std::vector<std::uint32_t> keyProbes_;
    // Owns the arrays above: vectors of a built index or a mapped file.
    std::shared_ptr<const void> storage_;
};

} // namespace platform
