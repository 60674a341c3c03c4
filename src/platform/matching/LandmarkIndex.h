#pragma once

#include "platform/matching/LandmarkFingerprinter.h"
#include "platform/matching/QueryVotes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The item whose landmarks agree best with a query's on one time offset.
struct LandmarkHit {
    std::size_t itemIndex = 0;
    // Frame of the item aligned with the query's frame 0; negative when the query starts before it.
    std::int64_t offset = 0;
    // Query landmarks found in the item at that offset, give or take a frame.
    std::size_t votes = 0;
};

// The arrays a LandmarkIndex reads, held in memory or in a mapped index file.
struct LandmarkIndexParts {
    std::span<const std::uint32_t> starts;
    std::span<const std::uint32_t> bucketStarts;
    std::span<const std::uint64_t> bitStarts;
    std::span<const std::uint64_t> bits;
};

// The landmarks of the catalogue's items in an inverted index from hash to the catalogue-wide
// frame of each landmark, immutable and safe to share between threads. A lookup lets each query
// landmark vote for the offsets at which the items hold its hash: chance finds scatter, while the
// right item collects the votes of every landmark that survived the room at one offset.
class LandmarkIndex {
public:
    // Landmarks per item, in catalogue order; an item may have none.
    explicit LandmarkIndex(std::vector<std::vector<Landmark>> items);
    // The index whose parts another one gave, read where `storage` keeps them; throws
    // std::invalid_argument when the parts do not fit together.
    LandmarkIndex(const LandmarkIndexParts& parts, std::shared_ptr<const void> storage);

    LandmarkIndexParts parts() const { return {starts_, bucketStarts_, bitStarts_, bits_}; }

    bool empty() const { return bucketStarts_.back() == 0; }
    std::size_t landmarkCount() const { return bucketStarts_.back(); }
    std::size_t trackCount() const { return starts_.size() - 1; }
    std::size_t memoryBytes() const;

    // None when no landmark of the query is found in any item.
    std::optional<LandmarkHit> search(std::span<const Landmark> query) const;
    // The same for a query that grows between lookups: `votes` holds the votes of its landmarks
    // searched before, and gains those of the landmarks added since. A query shorter than the one
    // counted is taken as a new query.
    std::optional<LandmarkHit> search(std::span<const Landmark> query, QueryVotes& votes) const;
    // Adds to `votes` the votes of the landmarks added to a growing query since they last counted it,
    // without looking for the best item.
    void count(std::span<const Landmark> query, QueryVotes& votes) const;
    // The most votes the item collects at one offset within `tolerance` frames of `offset`, counted as
    // a lookup counts them.
    std::size_t votesNear(const QueryVotes& votes, std::size_t itemIndex, std::int64_t offset,
                          std::int64_t tolerance) const;
    // The query's anchor peaks with a landmark found in the item at one offset within `tolerance`
    // frames of `offset`, give or take a frame, the most at any such offset. An anchor counts once
    // however many of its landmarks are found there: a peak the room leaves in place brings the
    // votes of all its pairs together, so votes come in clumps while anchors come one by one. Each
    // band counts three anchors at most: a note held or repeated brings many anchors in its band to
    // unrelated music that holds it too.
    std::size_t anchorsNear(std::span<const Landmark> query, std::size_t itemIndex, std::int64_t offset,
                            std::int64_t tolerance) const;

private:
    // Bits of a posting held in full; the rest are coded as gaps.
    std::size_t lowBitsOf(std::size_t count) const;
    template <typename Visit>
    void forEachPosting(std::uint32_t hash, Visit visit) const;
    // Asks the memory for the index's parts that the landmarks after `number` will read.
    void fetchAhead(std::span<const Landmark> landmarks, std::size_t number) const;
    // Visits the hash's postings from `first` to `last`, passing over the lower ones a word of gaps
    // at a time.
    template <typename Visit>
    void forEachPostingWithin(std::uint32_t hash, std::uint32_t first, std::uint32_t last, Visit visit) const;

    // Catalogue-wide frame of each item's frame 0, and the end; items lie a query's longest length
    // apart so that offsets of neighbours never meet.
    std::span<const std::uint32_t> starts_;
    // Postings before each hash's, and where its bits begin.
    std::span<const std::uint32_t> bucketStarts_;
    std::span<const std::uint64_t> bitStarts_;
    // Each hash's frames in rising order: first the low bits of every frame side by side, then the
    // high bits as gaps in unary, a set bit per frame after as many clear bits as its high bits rose.
    // A frame costs about two bits more than it takes to tell the frames of one hash apart, far less
    // than a whole word.
    std::span<const std::uint64_t> bits_;
    // Owns the arrays above: vectors of a built index or a mapped file.
    std::shared_ptr<const void> storage_;
};

} // namespace platform
