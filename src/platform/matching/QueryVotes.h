#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// A position of a query's votes, with the votes counted for it.
struct VotedPosition {
    std::uint32_t position = 0;
    std::size_t votes = 0;

    bool operator==(const VotedPosition&) const = default;
};

// The votes of a query that grows between lookups, kept in rising order: a lookup sorts only the
// votes of what was added since the one before and merges them in, instead of counting and sorting
// the whole query again each time.
class QueryVotes {
public:
    // What the votes keep up to date as they grow, besides themselves: their lead, or how many
    // positions hold each number of votes and which hold more than one.
    enum class Keeping { votes, votesAndLead, votesAndRepeats };

    // The first entry of a query of `querySize` entries that has not voted yet; a query shorter than
    // the one counted is a new query, whose votes start afresh.
    std::size_t resumeAt(std::size_t querySize);
    // Adds the votes of the query's entries up to `counted`, in any order, all at most `largest`;
    // `fresh` is used up. Only the positions the new votes land on, and for the lead those a step
    // either side, are weighed again. At 20,000 songs the lead and the merge take 1.5 ms of a growing
    // landmark lookup, against 1.6-1.8 ms for a merge and a search of every vote, and a growing
    // fingerprint lookup keeping repeats takes 0.9 ms, against 1.3-1.7 ms counting every vote again.
    void add(std::vector<std::uint32_t>& fresh, std::uint32_t largest, std::size_t counted,
             Keeping keeping = Keeping::votes);
    void clear();

    std::span<const std::uint32_t> sorted() const { return {votes_.data(), count_}; }
    // The position with the most votes on it and a step either side, the first of those with as
    // many, as a landmark's peaks move by a frame between recordings; none while there are no
    // votes, or where they were added without keeping the lead.
    std::optional<VotedPosition> lead() const;
    // Where they were added keeping repeats: the positions holding each number of votes, by that
    // number, and the positions holding more than one, in rising order, with the votes on them.
    std::span<const std::size_t> positionsByVotes() const { return positionsByVotes_; }
    std::span<const VotedPosition> repeated() const { return repeated_; }

private:
    // Merges the sorted `fresh` into the votes, noting where each of them lands in `placed_`.
    void mergeIn(std::span<const std::uint32_t> fresh);
    void weighAroundPlaced();
    void countRepeats();
    void countRepeatsAroundPlaced();

    // The votes, then a block of votes above any real one, so that a merge may read a whole block
    // past the last.
    std::vector<std::uint32_t> votes_;
    std::size_t count_ = 0;
    std::vector<std::uint32_t> merged_;
    std::vector<std::uint32_t> scratch_;
    std::vector<std::size_t> placed_;
    Keeping kept_ = Keeping::votes;
    VotedPosition lead_;
    std::vector<std::size_t> positionsByVotes_;
    std::vector<VotedPosition> repeated_;
    std::vector<VotedPosition> newlyRepeated_;
    std::vector<VotedPosition> mergedRepeats_;
    std::size_t counted_ = 0;
};

// The end of the votes from `first` on that fall on the same position as it, in the rising `votes`.
inline std::size_t endOfPosition(std::span<const std::uint32_t> votes, std::size_t first) {
    auto last = first + 1;
    while (last < votes.size() && votes[last] == votes[first])
        ++last;
    return last;
}

// Visits, in rising order, ranges [first, last) of the rising `votes` that together hold every vote
// a step or less from another; no two votes that near lie on either side of a range's bound. Nearly
// every vote of a landmark lookup lies far from any other: a pass that only compares neighbours, a
// block at a time, finds the few blocks where they meet: at 20,000 songs the search for the lead of
// a whole query's votes takes 0.8 ms in place of 1.8.
template <typename Visit>
void forEachMeeting(std::span<const std::uint32_t> votes, Visit visit) {
    constexpr std::size_t block = 16;
    std::optional<std::size_t> meetingFrom;
    std::size_t meetingTo = 0;
    std::size_t first = 0;
    for (; first + block < votes.size(); first += block) {
        bool meet = false;
        for (std::size_t number = first; number < first + block; ++number)
            meet |= votes[number + 1] - votes[number] <= 1;
        if (meet) {
            if (!meetingFrom) meetingFrom = first;
            meetingTo = first + block + 1;
        } else if (meetingFrom) {
            visit(*meetingFrom, meetingTo);
            meetingFrom.reset();
        }
    }
    // The votes after the last whole block are compared one by one.
    if (first < votes.size()) visit(meetingFrom.value_or(first), votes.size());
}

} // namespace platform
