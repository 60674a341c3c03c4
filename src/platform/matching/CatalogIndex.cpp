#include "platform/matching/CatalogIndex.h"

#include "platform/matching/BitErrors.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/ReferenceFingerprinter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {

// Sub-fingerprint bits, most robust under noise and reverberation first (measured on music): the
// median-split bits, then the best of the outer-threshold bits.
constexpr std::array<int, 20> keyBitOrder = {23, 15, 1,  21, 29, 19, 11, 7, 5,  27,
                                             25, 31, 13, 17, 9,  3,  18, 0, 24, 28};
constexpr std::size_t minimumKeyBits = 10;
constexpr std::size_t maximumKeyBits = keyBitOrder.size();
constexpr std::size_t targetBucketSize = 16;
// A key shared by far more positions than usual (silence, a held tone) says little and costs much.
constexpr std::size_t stopWordFactor = 32;
constexpr std::size_t minimumStopWordLimit = 1024;
// How many of the most-voted alignments a lookup compares in full; the rest hold chance finds.
constexpr std::size_t comparedAlignments = 4096;
// Positions and query lengths share 32-bit alignment values: a vote for an alignment is the
// catalogue position of the query's first item plus this, the most items a query may hold (36 hours
// of audio). Kept small, the votes in a catalogue of up to 180,000 three-minute songs stay below 2^28,
// which radixSort orders in two passes.
constexpr std::uint32_t queryShift = 1U << 20;
constexpr std::size_t largestCatalogue = std::numeric_limits<std::uint32_t>::max() / 2;

// A query this long is compared with its bits weighted by how well each tells the right recording
// in a room. Over 8 s in a room with noise at 0 dB it finds more songs (recorded 96.8 % instead of
// 94.6 %, generated 91.5 % instead of 89.5 %), and unrelated music in rooms came less close to
// passing for a match (measured with the lead over the runner-up that the fingerprint then decided
// on: its best fell from 0.49 to 0.33 of the 0.5 it needed, and another recording of the same
// soundtrack heard with noise and no room, which passed at 0.51, no longer did). A shorter query
// counts every bit alike: over a few items the fewer bits that a weighted count in effect holds vary
// more than the weights gain.
constexpr std::size_t shortestWeightedQuery = 20;

std::size_t keyBitsFor(std::size_t positions) {
    std::size_t bits = minimumKeyBits;
    while (bits < maximumKeyBits && (positions >> bits) > targetBucketSize)
        ++bits;
    return bits;
}

// Every key within two bits of a query item's own key is looked up as well.
std::vector<std::uint32_t> keyProbes(std::size_t keyBits) {
    std::vector<std::uint32_t> probes{0};
    for (std::size_t first = 0; first < keyBits; ++first) {
        probes.push_back(1U << first);
        for (std::size_t second = first + 1; second < keyBits; ++second)
            probes.push_back((1U << first) | (1U << second));
    }
    return probes;
}

struct BuiltArrays {
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> fingerprints;
    std::vector<std::uint32_t> bucketStarts;
    std::vector<std::uint32_t> postings;
};

} // namespace

std::vector<std::vector<Landmark>> CatalogIndex::takeLandmarks(std::vector<CatalogEntry>& entries) {
    std::vector<std::vector<Landmark>> landmarks;
    landmarks.reserve(entries.size());
    for (auto& entry : entries)
        landmarks.push_back(std::move(entry.landmarks));
    return landmarks;
}

CatalogIndex::CatalogIndex(std::vector<CatalogEntry> entries) : landmarks_(takeLandmarks(entries)) {
    std::size_t total = 0;
    for (const auto& entry : entries)
        total += entry.fingerprint.size();
    if (total > largestCatalogue) throw std::length_error("The catalogue holds too many fingerprints");
    BuiltArrays built;
    auto& fingerprints = built.fingerprints;
    items_.reserve(entries.size());
    built.starts.reserve(entries.size() + 1);
    fingerprints.reserve(total);
    for (auto& entry : entries) {
        built.starts.push_back(static_cast<std::uint32_t>(fingerprints.size()));
        fingerprints.insert(fingerprints.end(), entry.fingerprint.begin(), entry.fingerprint.end());
        items_.push_back(std::move(entry.item));
    }
    built.starts.push_back(static_cast<std::uint32_t>(fingerprints.size()));

    chooseKey(total);
    auto& bucketStarts = built.bucketStarts;
    const std::size_t bucketCount = std::size_t{1} << keyBits_;
    bucketStarts.assign(bucketCount + 1, 0);
    const auto indexed = [](std::uint32_t value) { return value != ReferenceFingerprinter::silentItem; };
    for (const auto value : fingerprints)
        if (indexed(value)) ++bucketStarts[keyOf(value) + 1];
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket)
        bucketStarts[bucket + 1] += bucketStarts[bucket];
    built.postings.resize(bucketStarts.back());
    std::vector<std::uint32_t> next(bucketStarts.begin(), bucketStarts.end() - 1);
    for (std::size_t position = 0; position < total; ++position)
        if (indexed(fingerprints[position]))
            built.postings[next[keyOf(fingerprints[position])]++] = static_cast<std::uint32_t>(position);

    const auto owned = std::make_shared<const BuiltArrays>(std::move(built));
    starts_ = owned->starts;
    fingerprints_ = owned->fingerprints;
    bucketStarts_ = owned->bucketStarts;
    postings_ = owned->postings;
    storage_ = owned;
}

CatalogIndex::CatalogIndex(std::vector<CatalogItem> items, const CatalogIndexParts& parts,
                           std::shared_ptr<const void> storage)
    : landmarks_(parts.landmarks, storage), items_(std::move(items)), fingerprints_(parts.fingerprints),
      starts_(parts.fingerprintStarts), bucketStarts_(parts.bucketStarts), postings_(parts.postings),
      storage_(std::move(storage)) {
    if (fingerprints_.size() > largestCatalogue)
        throw std::invalid_argument("The catalogue holds too many fingerprints");
    chooseKey(fingerprints_.size());
    const bool fits = starts_.size() == items_.size() + 1 && starts_.front() == 0 &&
                      starts_.back() == fingerprints_.size() && std::ranges::is_sorted(starts_) &&
                      bucketStarts_.size() == (std::size_t{1} << keyBits_) + 1 &&
                      bucketStarts_.front() == 0 && bucketStarts_.back() == postings_.size() &&
                      std::ranges::is_sorted(bucketStarts_) && landmarks_.trackCount() == items_.size();
    if (!fits) throw std::invalid_argument("The catalogue index's parts do not fit its items");
}

CatalogIndexParts CatalogIndex::parts() const {
    return {starts_, fingerprints_, bucketStarts_, postings_, landmarks_.parts()};
}

void CatalogIndex::chooseKey(std::size_t positions) {
    keyBits_ = keyBitsFor(positions);
    keyProbes_ = keyProbes(keyBits_);
    for (std::size_t byte = 0; byte < keyBytes_.size(); ++byte)
        for (std::uint32_t value = 0; value < keyBytes_[byte].size(); ++value) {
            std::uint32_t key = 0;
            for (std::size_t bit = 0; bit < keyBits_; ++bit)
                key |= (((value << (8 * byte)) >> keyBitOrder[bit]) & 1U) << bit;
            keyBytes_[byte][value] = key;
        }
    stopWordLimit_ =
        std::max(minimumStopWordLimit, stopWordFactor * positions / (std::size_t{1} << keyBits_));
}

std::uint32_t CatalogIndex::keyOf(std::uint32_t subFingerprint) const {
    return keyBytes_[0][subFingerprint & 0xFF] | keyBytes_[1][(subFingerprint >> 8) & 0xFF] |
           keyBytes_[2][(subFingerprint >> 16) & 0xFF] | keyBytes_[3][subFingerprint >> 24];
}

std::size_t CatalogIndex::itemAt(std::size_t position) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), position) -
                                    starts_.begin()) -
           1;
}

std::vector<CatalogIndex::Alignment> CatalogIndex::likelyAlignments(std::span<const std::uint32_t> query,
                                                                    QueryVotes& queryVotes) const {
    const auto first = static_cast<std::uint32_t>(queryVotes.resumeAt(query.size()));
    thread_local std::vector<std::uint32_t> fresh;
    fresh.clear();
    const auto length = static_cast<std::uint32_t>(query.size());
    std::vector<std::uint32_t> buckets(keyProbes_.size());
    for (auto index = first; index < length; ++index) {
        const auto key = keyOf(query[index]);
        // An item's buckets lie far apart: asking for all of them before reading any lets the memory
        // fetch them together.
        for (std::size_t probe = 0; probe < buckets.size(); ++probe) {
            buckets[probe] = key ^ keyProbes_[probe];
            __builtin_prefetch(&bucketStarts_[buckets[probe]]);
        }
        for (const auto bucket : buckets)
            __builtin_prefetch(postings_.data() + bucketStarts_[bucket]);
        for (const auto bucket : buckets) {
            const auto first = bucketStarts_[bucket];
            const auto last = bucketStarts_[bucket + 1];
            if (last - first > stopWordLimit_) continue;
            for (auto posting = first; posting < last; ++posting)
                fresh.push_back(postings_[posting] + (queryShift - index));
        }
    }
    queryVotes.add(fresh, static_cast<std::uint32_t>(fingerprints_.size()) + queryShift, query.size(),
                   QueryVotes::Keeping::votesAndRepeats);
    const auto votes = queryVotes.sorted();

    // The votes for one alignment lie together now. A query item votes at most once for it, and chance
    // finds rarely repeat on one: the alignments with the most votes are kept, and of those with
    // the fewest votes kept, the first by position. Only a damaged index file, used before its
    // checksum is read, repeats a position in its postings and so gives an alignment more votes
    // than the query has items.
    const auto votesOf = [&](std::size_t count) {
        return static_cast<std::uint32_t>(std::min<std::size_t>(count, length));
    };
    // The alignments with more than one vote are few: the votes keep them aside as they grow, and
    // are read only as far as the lone alignments kept reach.
    std::vector<std::size_t> alignmentsByVotes(query.size() + 1);
    const auto positionsByVotes = queryVotes.positionsByVotes();
    for (std::size_t count = 1; count < positionsByVotes.size(); ++count)
        alignmentsByVotes[votesOf(count)] += positionsByVotes[count];
    std::vector<Alignment> repeated;
    repeated.reserve(queryVotes.repeated().size());
    for (const auto& [position, count] : queryVotes.repeated())
        repeated.push_back({position, votesOf(count)});
    std::uint32_t fewestVotes = 0;
    std::size_t keptWithFewest = 0;
    std::size_t kept = 0;
    for (auto votesCount = length; votesCount > 0; --votesCount) {
        if (kept + alignmentsByVotes[votesCount] >= comparedAlignments) {
            fewestVotes = votesCount;
            keptWithFewest = comparedAlignments - kept;
            break;
        }
        kept += alignmentsByVotes[votesCount];
    }
    std::vector<Alignment> alignments;
    const auto keep = [&](const Alignment& alignment) {
        if (alignment.votes > fewestVotes) {
            alignments.push_back(alignment);
        } else if (alignment.votes == fewestVotes && keptWithFewest > 0) {
            alignments.push_back(alignment);
            --keptWithFewest;
        }
    };
    if (fewestVotes > 1) {
        std::ranges::for_each(repeated, keep);
        return alignments;
    }
    // The lone alignments kept are the first by position: past the last of them, only the repeated
    // ones are left.
    std::size_t vote = 0;
    while (vote < votes.size() && (fewestVotes == 0 || keptWithFewest > 0)) {
        const auto last = endOfPosition(votes, vote);
        keep(Alignment{votes[vote], votesOf(last - vote)});
        vote = last;
    }
    const auto scannedTo = vote;
    for (const auto& alignment : repeated)
        if (scannedTo < votes.size() && alignment.shiftedStart >= votes[scannedTo])
            alignments.push_back(alignment);
    return alignments;
}

std::optional<CatalogHit> CatalogIndex::search(std::span<const std::uint32_t> query) const {
    // A lookup's votes take megabytes; kept for the thread's next lookup, they are not allocated and
    // faulted in afresh each time.
    thread_local QueryVotes votes;
    votes.clear();
    return search(query, votes);
}

std::optional<CatalogHit> CatalogIndex::search(std::span<const std::uint32_t> query,
                                               QueryVotes& votes) const {
    if (query.empty() || fingerprints_.empty()) return std::nullopt;
    if (query.size() > queryShift) throw std::length_error("The query holds too many fingerprints");
    const auto queryLength = static_cast<std::int64_t>(query.size());
    const auto lastPosition = static_cast<std::int64_t>(fingerprints_.size()) - 1;

    std::optional<CatalogHit> best;
    const auto alignments = likelyAlignments(query, votes);
    // The alignments lie all over the catalogue: the reference items of those a few ahead are asked
    // for while one is compared, so that the memory fetches them meanwhile. At 20,000 songs the
    // comparisons took about a tenth less time asking 16 ahead than 8, and more asking 24 or 32.
    constexpr std::size_t fetchAhead = 16;
    const auto fetch = [&](const Alignment& alignment) {
        const auto queryStart = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(alignment.shiftedStart) - queryShift, 0, lastPosition);
        const auto* first = fingerprints_.data() + queryStart;
        const auto* last = fingerprints_.data() + std::min(queryStart + queryLength, lastPosition + 1);
        for (const auto* line = first; line < last; line += 64 / sizeof(std::uint32_t))
            __builtin_prefetch(line);
    };
    for (std::size_t next = 0; next < std::min(fetchAhead, alignments.size()); ++next)
        fetch(alignments[next]);
    for (std::size_t number = 0; number < alignments.size(); ++number) {
        if (number + fetchAhead < alignments.size()) fetch(alignments[number + fetchAhead]);
        const auto& alignment = alignments[number];
        const auto queryStart = static_cast<std::int64_t>(alignment.shiftedStart) - queryShift;
        // An item that overlaps enough of the query holds its middle.
        const auto item = itemAt(static_cast<std::size_t>(
            std::clamp<std::int64_t>(queryStart + queryLength / 2, 0, lastPosition)));
        const auto hit = compare(query, item, queryStart - static_cast<std::int64_t>(starts_[item]));
        if (hit && (!best || hit->bitErrorRate < best->bitErrorRate)) best = hit;
    }
    return best;
}

std::optional<CatalogHit> CatalogIndex::compare(std::span<const std::uint32_t> query, std::size_t itemIndex,
                                                std::int64_t offset) const {
    const auto queryLength = static_cast<std::int64_t>(query.size());
    const auto start = static_cast<std::int64_t>(starts_[itemIndex]);
    const auto queryStart = start + offset;
    const auto first = std::max<std::int64_t>(0, -offset);
    const auto last =
        std::min<std::int64_t>(queryLength, static_cast<std::int64_t>(starts_[itemIndex + 1]) - queryStart);
    // An alignment must cover most of the query: a few items at a recording's edge prove nothing.
    if (queryLength == 0 || last - first < (3 * queryLength + 3) / 4) return std::nullopt;
    const auto compared = static_cast<std::size_t>(last - first);
    const auto queryItems = query.subspan(static_cast<std::size_t>(first), compared);
    const auto* referenceItems = fingerprints_.data() + (queryStart + first);
    const bool weighted = query.size() >= shortestWeightedQuery;
    const auto errors = weighted ? countWeightedBitErrors(queryItems, referenceItems)
                                 : countBitErrors(queryItems, referenceItems);
    const double bitsPerItem = weighted ? static_cast<double>(weightedBitsPerItem) : 32.0;
    return CatalogHit{.itemIndex = itemIndex,
                      .offset = offset,
                      .comparedItems = compared,
                      .bitErrorRate =
                          static_cast<double>(errors) / (bitsPerItem * static_cast<double>(compared)),
                      .counting = weighted ? BitCounting::weighted : BitCounting::plain};
}

std::optional<CatalogHit> CatalogIndex::compareAt(std::span<const std::uint32_t> query, std::size_t itemIndex,
                                                  double offsetSeconds) const {
    const auto nearest = static_cast<std::int64_t>(std::lround(offsetSeconds / Fingerprinter::itemSeconds()));
    std::optional<CatalogHit> best;
    for (auto offset = nearest - 1; offset <= nearest + 1; ++offset) {
        const auto hit = compare(query, itemIndex, offset);
        if (hit && (!best || hit->bitErrorRate < best->bitErrorRate)) best = hit;
    }
    return best;
}

std::optional<double> CatalogIndex::unrelatedRate(std::span<const std::uint32_t> query,
                                                  const CatalogHit& hit) const {
    if (hit.itemIndex >= items_.size() || hit.comparedItems == 0) return std::nullopt;
    const auto first = std::max<std::int64_t>(0, -hit.offset);
    const auto compared = static_cast<std::int64_t>(hit.comparedItems);
    const auto itemLength = static_cast<std::int64_t>(starts_[hit.itemIndex + 1] - starts_[hit.itemIndex]);
    if (first + compared > static_cast<std::int64_t>(query.size()) ||
        hit.offset + first + compared > itemLength)
        return std::nullopt;
    const auto* referenceItems = fingerprints_.data() + starts_[hit.itemIndex] + (hit.offset + first);
    return unrelatedBitErrorRate(query.subspan(static_cast<std::size_t>(first), hit.comparedItems),
                                 referenceItems, hit.counting == BitCounting::weighted);
}

} // namespace platform
