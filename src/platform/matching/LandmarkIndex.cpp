#include "platform/matching/LandmarkIndex.h"

#include "platform/matching/RadixSort.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace platform {

namespace {

// Query landmarks from this frame on (47 s) are not looked up; items lie this far apart.
constexpr std::uint32_t longestQueryFrames = 2048;
// A hash far more common than usual (a held tone, a drone) says little and costs much.
constexpr std::size_t stopWordFactor = 32;
constexpr std::size_t minimumStopWordLimit = 256;

constexpr std::size_t minimumVotes = 6;
constexpr double leadOverOthers = 2.5;
constexpr std::size_t leadMargin = 3;
constexpr double offsetLead = 1.5;

} // namespace

LandmarkIndex::LandmarkIndex(std::vector<std::vector<Landmark>> items) {
    starts_.reserve(items.size() + 1);
    std::uint64_t next = 0;
    std::size_t total = 0;
    for (const auto& landmarks : items) {
        starts_.push_back(static_cast<std::uint32_t>(next));
        std::uint32_t length = 0;
        for (const auto& landmark : landmarks)
            length = std::max(length, landmark.time + 1);
        next += std::uint64_t{length} + longestQueryFrames;
        total += landmarks.size();
        if (next > std::numeric_limits<std::uint32_t>::max() / 2)
            throw std::length_error("The catalogue holds too many landmarks");
    }
    starts_.push_back(static_cast<std::uint32_t>(next));

    const std::size_t bucketCount = std::size_t{1} << LandmarkFingerprinter::hashBits;
    const auto stopWordLimit = std::max(minimumStopWordLimit, stopWordFactor * total / bucketCount);
    bucketStarts_.assign(bucketCount + 1, 0);
    for (const auto& landmarks : items)
        for (const auto& landmark : landmarks)
            ++bucketStarts_[landmark.hash + 1];
    // Lookups pass over the stop words, so they are not stored.
    std::vector<bool> stopWords(bucketCount);
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket)
        if (bucketStarts_[bucket + 1] > stopWordLimit) {
            stopWords[bucket] = true;
            bucketStarts_[bucket + 1] = 0;
        }
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket)
        bucketStarts_[bucket + 1] += bucketStarts_[bucket];
    postings_.resize(bucketStarts_.back());
    std::vector<std::uint32_t> fill(bucketStarts_.begin(), bucketStarts_.end() - 1);
    for (std::size_t item = 0; item < items.size(); ++item)
        for (const auto& landmark : items[item])
            if (!stopWords[landmark.hash]) postings_[fill[landmark.hash]++] = starts_[item] + landmark.time;
}

std::size_t LandmarkIndex::memoryBytes() const {
    return (starts_.capacity() + bucketStarts_.capacity() + postings_.capacity()) * sizeof(std::uint32_t);
}

std::size_t LandmarkIndex::itemAt(std::uint32_t shiftedPosition) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), shiftedPosition - 1) -
                                    starts_.begin()) -
           1;
}

std::optional<LandmarkHit> LandmarkIndex::search(std::span<const Landmark> query) const {
    thread_local std::vector<std::uint32_t> votes;
    thread_local std::vector<std::uint32_t> scratch;
    votes.clear();
    for (const auto& landmark : query) {
        if (landmark.time >= longestQueryFrames) continue;
        const auto first = bucketStarts_[landmark.hash];
        const auto last = bucketStarts_[landmark.hash + 1];
        for (auto posting = first; posting < last; ++posting)
            votes.push_back(postings_[posting] + (longestQueryFrames - landmark.time));
    }
    if (votes.empty()) return std::nullopt;
    radixSort(votes, scratch, starts_.back() + longestQueryFrames);

    // Runs of equal shifted positions, each counted with its neighbours a frame either side, as
    // peaks move by a frame between recordings.
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    runs.clear();
    for (std::size_t first = 0; first < votes.size();) {
        auto last = first + 1;
        while (last < votes.size() && votes[last] == votes[first])
            ++last;
        runs.emplace_back(votes[first], static_cast<std::uint32_t>(last - first));
        first = last;
    }
    const auto votesAround = [&](std::size_t run) {
        const auto [position, count] = runs[run];
        std::size_t total = count;
        if (run > 0 && runs[run - 1].first + 1 == position) total += runs[run - 1].second;
        if (run + 1 < runs.size() && runs[run + 1].first == position + 1) total += runs[run + 1].second;
        return total;
    };
    struct Best {
        std::size_t item = 0;
        std::size_t run = 0;
        std::size_t votes = 0;
    };
    std::optional<Best> best;
    std::optional<Best> itemBest;
    std::size_t otherVotes = 0;
    auto settleItem = [&] {
        if (!itemBest) return;
        if (!best || itemBest->votes > best->votes) {
            if (best) otherVotes = std::max(otherVotes, best->votes);
            best = itemBest;
        } else {
            otherVotes = std::max(otherVotes, itemBest->votes);
        }
        itemBest.reset();
    };
    std::size_t item = 0;
    std::uint32_t itemEnd = 0;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        const auto position = runs[run].first;
        if (position >= itemEnd) {
            settleItem();
            item = itemAt(position);
            itemEnd = starts_[item + 1] + 1;
        }
        const auto total = votesAround(run);
        if (!itemBest || total > itemBest->votes) itemBest = Best{item, run, total};
    }
    settleItem();

    // Repeated passages give an item several offsets; the best must stand out among them too.
    const auto bestPosition = runs[best->run].first;
    std::size_t otherOffsetVotes = 0;
    for (auto run = best->run; run-- > 0 && runs[run].first > starts_[best->item];)
        if (runs[run].first + 2 < bestPosition)
            otherOffsetVotes = std::max(otherOffsetVotes, votesAround(run));
    for (auto run = best->run + 1; run < runs.size() && runs[run].first <= starts_[best->item + 1]; ++run)
        if (runs[run].first > bestPosition + 2)
            otherOffsetVotes = std::max(otherOffsetVotes, votesAround(run));
    return LandmarkHit{.itemIndex = best->item,
                       .offset = static_cast<std::int64_t>(bestPosition) - longestQueryFrames -
                                 static_cast<std::int64_t>(starts_[best->item]),
                       .votes = best->votes,
                       .otherItemsVotes = otherVotes,
                       .otherOffsetsVotes = otherOffsetVotes};
}

double LandmarkIndex::confidence(const LandmarkHit& hit) {
    const double required =
        std::max(static_cast<double>(minimumVotes),
                 leadOverOthers * static_cast<double>(hit.otherItemsVotes) + static_cast<double>(leadMargin));
    const auto votes = static_cast<double>(hit.votes);
    const double offsetRequired = offsetLead * static_cast<double>(hit.otherOffsetsVotes);
    return votes / (votes + std::max(required, offsetRequired));
}

bool LandmarkIndex::isConclusive(const LandmarkHit& hit) {
    return confidence(hit) >= matchThreshold;
}

} // namespace platform
