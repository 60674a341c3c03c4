#include "platform/matching/QueryVotes.h"

#include "platform/matching/RadixSort.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace platform {

namespace {

// Old votes a merge compares with a new one at once. A lookup on a growing query adds a new vote
// every four or five old ones, so a block nearly always holds the new one's place, and finding it
// takes no branch that fails to be foreseen: merging the 115,000 new votes of a landmark lookup
// into 500,000 took 1.0-1.25 ms in place of 1.3-1.6.
constexpr std::size_t mergeBlock = 16;
constexpr std::uint32_t aboveEveryVote = std::numeric_limits<std::uint32_t>::max();

// Visits each position the rising `votes` hold, once, with its votes and those of the positions a
// step either side. Nearly every position holds one vote and has no neighbour, so a following
// neighbour's votes are counted only when there is one.
template <typename Visit>
void forEachPositionAround(std::span<const std::uint32_t> votes, Visit visit) {
    std::uint32_t previousPosition = 0;
    std::size_t previousCount = 0;
    for (std::size_t first = 0; first < votes.size();) {
        const auto position = votes[first];
        const auto last = endOfPosition(votes, first);
        const auto count = last - first;
        auto around = count;
        if (previousCount > 0 && previousPosition + 1 == position) around += previousCount;
        if (last < votes.size() && votes[last] == position + 1) around += endOfPosition(votes, last) - last;
        visit(position, around);
        previousPosition = position;
        previousCount = count;
        first = last;
    }
}

VotedPosition leadOf(std::span<const std::uint32_t> votes) {
    // A vote with none a step either side has only itself around it.
    VotedPosition lead{votes.front(), 1};
    forEachMeeting(votes, [&](std::size_t first, std::size_t last) {
        forEachPositionAround(votes.subspan(first, last - first),
                              [&](std::uint32_t position, std::size_t around) {
                                  if (around > lead.votes) lead = {position, around};
                              });
    });
    return lead;
}

} // namespace

void QueryVotes::add(std::vector<std::uint32_t>& fresh, std::uint32_t largest, std::size_t counted,
                     Keeping keeping) {
    if (largest == aboveEveryVote)
        throw std::invalid_argument("A vote must lie below the largest 32-bit value");
    counted_ = counted;
    const bool first = count_ == 0;
    const bool added = !fresh.empty();
    // Each lookup and each weighing of a hit counts the query, mostly with nothing added since.
    if (!added && kept_ == keeping) return;
    if (added) {
        radixSort(fresh, scratch_, largest);
        if (first) {
            votes_.swap(fresh);
            count_ = votes_.size();
            votes_.resize(count_ + mergeBlock, aboveEveryVote);
        } else {
            mergeIn(fresh);
        }
    }
    const bool afresh = first || kept_ != keeping;
    kept_ = keeping;
    if (keeping == Keeping::votesAndLead) {
        if (afresh)
            lead_ = count_ > 0 ? leadOf(sorted()) : VotedPosition{};
        else
            weighAroundPlaced();
    } else if (keeping == Keeping::votesAndRepeats) {
        if (afresh)
            countRepeats();
        else
            countRepeatsAroundPlaced();
    }
}

std::optional<VotedPosition> QueryVotes::lead() const {
    if (kept_ != Keeping::votesAndLead || count_ == 0) return std::nullopt;
    return lead_;
}

// Each new vote is compared with a block of the old ones that follow the last placed, the block is
// copied whole, and the new vote goes after the old ones not above it, overwriting the rest of the
// copy. The block after the last vote stops every count there.
void QueryVotes::mergeIn(std::span<const std::uint32_t> fresh) {
    merged_.resize(count_ + fresh.size() + mergeBlock);
    placed_.resize(fresh.size());
    const auto* old = votes_.data();
    auto* out = merged_.data();
    std::size_t from = 0;
    std::size_t to = 0;
    for (std::size_t number = 0; number < fresh.size(); ++number) {
        const auto vote = fresh[number];
        std::size_t below = mergeBlock;
        while (below == mergeBlock) {
            below = 0;
            for (std::size_t step = 0; step < mergeBlock; ++step)
                below += old[from + step] <= vote;
            std::copy_n(old + from, mergeBlock, out + to);
            from += below;
            to += below;
        }
        out[to] = vote;
        placed_[number] = to++;
    }
    std::copy(old + from, old + count_ + mergeBlock, out + to);
    count_ += fresh.size();
    votes_.swap(merged_);
}

// A new vote changes what lies around its own position and the positions a step either side, and
// what lies around any other position not at all; those positions are weighed again from the votes
// two steps either side.
void QueryVotes::weighAroundPlaced() {
    const auto* votes = votes_.data();
    auto lead = lead_;
    const auto weigh = [&](std::uint32_t position, std::size_t around) {
        if (around > lead.votes || (around == lead.votes && position < lead.position))
            lead = {position, around};
    };
    for (const auto at : placed_) {
        const auto position = votes[at];
        const bool alone = (at == 0 || votes[at - 1] + 1 < position) && votes[at + 1] > position + 1;
        if (alone) {
            weigh(position, 1);
            continue;
        }
        auto low = at;
        while (low > 0 && votes[low - 1] + 2 >= position)
            --low;
        auto high = at + 1;
        while (high < count_ && votes[high] <= position + 2)
            ++high;
        std::array<std::size_t, 5> counts{};
        for (auto number = low; number < high; ++number)
            ++counts[votes[number] + 2 - position];
        for (std::uint32_t step = 1; step <= 3; ++step)
            if (counts[step] > 0)
                weigh(position + step - 2, counts[step - 1] + counts[step] + counts[step + 1]);
    }
    lead_ = lead;
}

void QueryVotes::countRepeats() {
    positionsByVotes_.assign(2, 0);
    repeated_.clear();
    const auto votes = sorted();
    for (std::size_t first = 0; first < votes.size();) {
        const auto last = endOfPosition(votes, first);
        const auto held = last - first;
        if (positionsByVotes_.size() <= held) positionsByVotes_.resize(held + 1);
        ++positionsByVotes_[held];
        if (held > 1) repeated_.push_back({votes[first], held});
        first = last;
    }
}

// Nearly every position a new vote lands on held none before, or one: only the positions the new
// votes land on are counted again, and the repeated positions are walked once beside them.
void QueryVotes::countRepeatsAroundPlaced() {
    const auto* votes = votes_.data();
    newlyRepeated_.clear();
    std::size_t known = 0;
    for (std::size_t number = 0; number < placed_.size();) {
        const auto at = placed_[number];
        const auto position = votes[at];
        std::size_t landing = 1;
        while (number + landing < placed_.size() && votes[placed_[number + landing]] == position)
            ++landing;
        auto low = at;
        while (low > 0 && votes[low - 1] == position)
            --low;
        auto high = at + 1;
        while (high < count_ && votes[high] == position)
            ++high;
        const auto held = high - low;
        const auto heldBefore = held - landing;
        if (heldBefore > 0) --positionsByVotes_[heldBefore];
        if (positionsByVotes_.size() <= held) positionsByVotes_.resize(held + 1);
        ++positionsByVotes_[held];
        if (heldBefore > 1) {
            while (repeated_[known].position < position)
                ++known;
            repeated_[known].votes = held;
        } else if (held > 1) {
            newlyRepeated_.push_back({position, held});
        }
        number += landing;
    }
    if (newlyRepeated_.empty()) return;
    mergedRepeats_.resize(repeated_.size() + newlyRepeated_.size());
    std::ranges::merge(repeated_, newlyRepeated_, mergedRepeats_.begin(), {}, &VotedPosition::position,
                       &VotedPosition::position);
    repeated_.swap(mergedRepeats_);
}

std::size_t QueryVotes::resumeAt(std::size_t querySize) {
    if (querySize < counted_) clear();
    return counted_;
}

void QueryVotes::clear() {
    count_ = 0;
    kept_ = Keeping::votes;
    positionsByVotes_.clear();
    repeated_.clear();
    counted_ = 0;
}

} // namespace platform
