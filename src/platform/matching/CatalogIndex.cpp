#include "platform/matching/CatalogIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace platform {

namespace {

// The median-split bits, most robust under noise and reverberation first (measured on music).
constexpr std::array<int, 16> keyBitOrder = {23, 15, 1, 21, 29, 19, 11, 7, 5, 27, 25, 31, 13, 17, 9, 3};
constexpr std::size_t minimumKeyBits = 10;
constexpr std::size_t maximumKeyBits = keyBitOrder.size();
constexpr std::size_t targetBucketSize = 16;
// A key shared by far more positions than usual (silence, a held tone) says little and costs much.
constexpr std::size_t stopWordFactor = 32;
constexpr std::size_t minimumStopWordLimit = 1024;

// The best alignment of unrelated music over n compared items lies near 0.5 - spread / sqrt(n).
constexpr double unrelatedSpread = 1.0;
constexpr double requiredMargin = 0.07;
constexpr double marginScale = 0.02;

struct Candidate {
    std::size_t item;
    std::int64_t diagonal;

    friend bool operator==(const Candidate&, const Candidate&) = default;
    friend auto operator<=>(const Candidate&, const Candidate&) = default;
};

std::size_t keyBitsFor(std::size_t positions) {
    std::size_t bits = minimumKeyBits;
    while (bits < maximumKeyBits && (positions >> bits) > targetBucketSize)
        ++bits;
    return bits;
}

} // namespace

CatalogIndex::CatalogIndex(std::vector<CatalogEntry> entries) {
    items_.reserve(entries.size());
    starts_.reserve(entries.size() + 1);
    std::size_t total = 0;
    for (const auto& entry : entries)
        total += entry.fingerprint.size();
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("The catalogue holds too many fingerprints");
    fingerprints_.reserve(total);
    for (auto& entry : entries) {
        starts_.push_back(fingerprints_.size());
        fingerprints_.insert(fingerprints_.end(), entry.fingerprint.begin(), entry.fingerprint.end());
        items_.push_back(std::move(entry.item));
    }
    starts_.push_back(fingerprints_.size());

    keyBits_ = keyBitsFor(total);
    const std::size_t bucketCount = std::size_t{1} << keyBits_;
    stopWordLimit_ = std::max(minimumStopWordLimit, stopWordFactor * total / bucketCount);
    bucketStarts_.assign(bucketCount + 1, 0);
    for (const auto value : fingerprints_)
        ++bucketStarts_[keyOf(value) + 1];
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket)
        bucketStarts_[bucket + 1] += bucketStarts_[bucket];
    postings_.resize(total);
    std::vector<std::uint32_t> next(bucketStarts_.begin(), bucketStarts_.end() - 1);
    for (std::size_t position = 0; position < total; ++position)
        postings_[next[keyOf(fingerprints_[position])]++] = static_cast<std::uint32_t>(position);
}

std::uint32_t CatalogIndex::keyOf(std::uint32_t subFingerprint) const {
    std::uint32_t key = 0;
    for (std::size_t bit = 0; bit < keyBits_; ++bit)
        key |= ((subFingerprint >> keyBitOrder[bit]) & 1U) << bit;
    return key;
}

std::size_t CatalogIndex::itemAt(std::size_t position) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), position) -
                                    starts_.begin()) -
           1;
}

std::optional<CatalogHit> CatalogIndex::search(std::span<const std::uint32_t> query) const {
    if (query.empty() || fingerprints_.empty()) return std::nullopt;
    const auto queryLength = static_cast<std::int64_t>(query.size());

    std::vector<Candidate> candidates;
    for (std::int64_t index = 0; index < queryLength; ++index) {
        const auto key = keyOf(query[static_cast<std::size_t>(index)]);
        const auto first = bucketStarts_[key];
        const auto last = bucketStarts_[key + 1];
        if (last - first > stopWordLimit_) continue;
        for (auto posting = first; posting < last; ++posting) {
            const auto position = postings_[posting];
            candidates.push_back({itemAt(position), static_cast<std::int64_t>(position) - index});
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    // An alignment must cover most of the query: a few items at a recording's edge prove nothing.
    const auto minimumOverlap = (3 * queryLength + 3) / 4;
    std::optional<CatalogHit> best;
    std::optional<CatalogHit> itemBest;
    std::optional<double> runnerUp;
    // Candidates come grouped by item; each item's best alignment competes with the others'.
    auto settleItem = [&] {
        if (!itemBest) return;
        if (!best || itemBest->bitErrorRate < best->bitErrorRate) {
            if (best) runnerUp = std::min(runnerUp.value_or(1.0), best->bitErrorRate);
            best = itemBest;
        } else {
            runnerUp = std::min(runnerUp.value_or(1.0), itemBest->bitErrorRate);
        }
        itemBest.reset();
    };
    for (const auto& candidate : candidates) {
        if (itemBest && itemBest->itemIndex != candidate.item) settleItem();
        const auto start = static_cast<std::int64_t>(starts_[candidate.item]);
        const auto end = static_cast<std::int64_t>(starts_[candidate.item + 1]);
        const auto first = std::max<std::int64_t>(0, start - candidate.diagonal);
        const auto last = std::min<std::int64_t>(queryLength, end - candidate.diagonal);
        if (last - first < minimumOverlap) continue;
        std::size_t errors = 0;
        for (auto index = first; index < last; ++index)
            errors += static_cast<std::size_t>(
                std::popcount(query[static_cast<std::size_t>(index)] ^
                              fingerprints_[static_cast<std::size_t>(candidate.diagonal + index)]));
        const auto compared = static_cast<std::size_t>(last - first);
        const double rate = static_cast<double>(errors) / (32.0 * static_cast<double>(compared));
        if (!itemBest || rate < itemBest->bitErrorRate)
            itemBest = CatalogHit{.itemIndex = candidate.item,
                                  .offset = candidate.diagonal - start,
                                  .comparedItems = compared,
                                  .bitErrorRate = rate,
                                  .otherItemsRate = std::nullopt,
                                  .confidence = 0};
    }
    settleItem();
    if (!best) return std::nullopt;
    best->otherItemsRate = runnerUp;
    best->confidence = confidence(best->bitErrorRate, runnerUp, best->comparedItems);
    return best;
}

double CatalogIndex::confidence(double bitErrorRate, std::optional<double> otherItemsRate,
                                std::size_t comparedItems) {
    if (comparedItems == 0) return 0;
    const double unrelatedRate = 0.5 - unrelatedSpread / std::sqrt(static_cast<double>(comparedItems));
    const double reference = std::min(unrelatedRate, otherItemsRate.value_or(unrelatedRate));
    const double margin = reference - bitErrorRate;
    return 1.0 / (1.0 + std::exp(-(margin - requiredMargin) / marginScale));
}

} // namespace platform
