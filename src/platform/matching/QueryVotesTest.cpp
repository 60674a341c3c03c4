/*
 * Checks votes that are updated batch by batch against the same results worked out afresh from the
 * full list. Random batches go through add(), while the test keeps its own copy of the votes and
 * sorts and counts it in the plainest way. The sorted votes, the lead and the repeats must agree
 * after each batch, because a slip in one update would carry over into the next. Small cases
 * worked by hand cover changing what is kept and starting a new query, and the search for
 * neighbouring votes is tested on its own.
 */
#include "platform/matching/QueryVotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace platform {
namespace {

TEST(QueryVotesTest, KeepsTheVotesOfEveryBatchInOrder) {
    std::mt19937 random(2);
    QueryVotes votes;
    std::vector<std::uint32_t> all;
    std::size_t counted = 0;
    // An empty batch comes before there are any votes and again between others; the large one is
    // merged into far fewer votes than it brings.
    for (const std::size_t batch : {0U, 500U, 1U, 0U, 20'000U, 3U}) {
        std::vector<std::uint32_t> fresh(batch);
        for (auto& vote : fresh)
            vote = static_cast<std::uint32_t>(random() % 50'000);
        all.insert(all.end(), fresh.begin(), fresh.end());
        // Entries counted are not votes: the number rises with an empty batch too, and resumeAt()
        // must still give it back, although add() then returns early.
        counted += 2;

        votes.add(fresh, 49'999, counted);

        auto expected = all;
        std::ranges::sort(expected);
        ASSERT_TRUE(std::ranges::equal(votes.sorted(), expected)) << "after a batch of " << batch;
        EXPECT_EQ(votes.resumeAt(counted), counted);
    }
    votes.clear();
    EXPECT_TRUE(votes.sorted().empty());
    EXPECT_EQ(votes.resumeAt(counted), 0U);
}

// The map is ordered, so walking it meets positions in rising order; the choice of the first lead
// and the list of repeats both rest on that.
std::map<std::uint32_t, std::size_t> countsOf(const std::vector<std::uint32_t>& votes) {
    std::map<std::uint32_t, std::size_t> counts;
    for (const auto vote : votes)
        ++counts[vote];
    return counts;
}

// The first position holding votes with the most votes on it and a step either side, counted
// position by position.
VotedPosition exhaustiveLead(const std::vector<std::uint32_t>& votes) {
    const auto counts = countsOf(votes);
    const auto at = [&](std::uint32_t position) {
        const auto found = counts.find(position);
        return found == counts.end() ? 0 : found->second;
    };
    VotedPosition lead;
    for (const auto& [position, count] : counts) {
        // For position 0 the one below wraps to the largest 32-bit value, which no vote may take,
        // so it adds nothing.
        const auto around = at(position - 1) + count + at(position + 1);
        // Only a larger sum replaces the lead, so among equals the lowest position stays, the same
        // rule weighAroundPlaced() keeps when it compares positions.
        if (around > lead.votes) lead = {position, around};
    }
    return lead;
}

// Batches of votes added one after another, from crowded to sparse.
struct Batches {
    const char* name;
    // Votes are drawn from 0 up to but not including this, so the largest is one less.
    std::uint32_t range;
    std::vector<std::size_t> sizes;
};

const std::vector<Batches>& batchCases() {
    // The round brackets in the last case make forty batches of one vote; braces would make two
    // batches, of 40 and of 1.
    static const std::vector<Batches> cases{
        {"crowded, every position tied or near another", 30, {5, 1, 40, 2, 200}},
        {"sparse, mostly lone votes", 1'000'000, {3'000, 1, 500, 2'000, 7}},
        {"between", 20'000, {1'000, 1'000, 1, 5'000, 30}},
        {"a single vote, then more", 100, {1, 1, 1, 3}},
        {"one vote at a time", 60, std::vector<std::size_t>(40, 1)},
    };
    return cases;
}

// Adds each case's batches of random votes, twenty times over, keeping `keeping`, and calls `check`
// with the votes and every vote added so far after each batch.
template <typename Check>
void addBatches(QueryVotes::Keeping keeping, Check check) {
    // The seed is fixed, so a failure comes back on the next run, while the generator runs on
    // through the trials and gives each of them other votes.
    std::mt19937 random(11);
    for (int trial = 0; trial < 20; ++trial)
        for (const auto& [name, range, sizes] : batchCases()) {
            QueryVotes votes;
            std::vector<std::uint32_t> all;
            std::size_t counted = 0;
            for (const auto size : sizes) {
                std::vector<std::uint32_t> fresh(size);
                for (auto& vote : fresh)
                    vote = static_cast<std::uint32_t>(random() % range);
                // Copied before add(), which uses `fresh` up: the first batch is swapped into the
                // votes.
                all.insert(all.end(), fresh.begin(), fresh.end());

                votes.add(fresh, range - 1, ++counted, keeping);

                auto expected = all;
                std::ranges::sort(expected);
                // Leaves addBatches() at the first difference, as a lead or repeats drawn from
                // wrong votes would tell nothing more.
                ASSERT_TRUE(std::ranges::equal(votes.sorted(), expected)) << name << ", batch " << counted;
                check(votes, expected, testing::Message() << name << ", batch " << counted);
            }
        }
}

TEST(QueryVotesTest, KeepsTheLeadThatCountingEveryPositionAgainFinds) {
    // Each case's first batch has its lead searched among all the votes; the later ones only weigh
    // the positions around the new votes, and it is those updates that can drift from a full
    // count.
    addBatches(
        QueryVotes::Keeping::votesAndLead,
        [](const QueryVotes& votes, const std::vector<std::uint32_t>& all, const testing::Message& where) {
            // Returns from this lambda alone, before the empty lead would be read; addBatches()
            // goes on with the next batch.
            ASSERT_TRUE(votes.lead().has_value()) << where;
            const auto exhaustive = exhaustiveLead(all);
            EXPECT_EQ(votes.lead()->position, exhaustive.position) << where;
            EXPECT_EQ(votes.lead()->votes, exhaustive.votes) << where;
        });
}

TEST(QueryVotesTest, KeepsThePositionsByTheirVotesAndThoseRepeatedAsCountingAgainFinds) {
    addBatches(
        QueryVotes::Keeping::votesAndRepeats,
        [](const QueryVotes& votes, const std::vector<std::uint32_t>& all, const testing::Message& where) {
            // Indexed by number of votes. Entry 0 stays zero, since a position without votes is
            // not in the map.
            std::vector<std::size_t> byVotes(2);
            std::vector<VotedPosition> repeated;
            for (const auto& [position, count] : countsOf(all)) {
                if (byVotes.size() <= count) byVotes.resize(count + 1);
                ++byVotes[count];
                if (count > 1) repeated.push_back({position, count});
            }
            auto kept = std::vector(votes.positionsByVotes().begin(), votes.positionsByVotes().end());
            // Brought to one length, so that zeros at the end of either list make no difference.
            kept.resize(std::max(kept.size(), byVotes.size()));
            byVotes.resize(kept.size());
            EXPECT_EQ(kept, byVotes) << where;
            EXPECT_TRUE(std::ranges::equal(votes.repeated(), repeated)) << where;
        });
}

TEST(QueryVotesTest, VotesAddedWithoutTheLeadLeaveNoneToTrust) {
    QueryVotes votes;
    EXPECT_FALSE(votes.lead().has_value()) << "no votes";
    std::vector<std::uint32_t> fresh{7, 8, 8};
    votes.add(fresh, 9, 1, QueryVotes::Keeping::votesAndLead);
    // Position 7 has its own vote and the two on 8, and position 8 has its two and the one on 7:
    // both reach 3, and the lower one leads.
    EXPECT_EQ(votes.lead(), (VotedPosition{7, 3}));

    fresh = {2};
    // Leaving out the last argument keeps the votes alone, so the lead found before no longer
    // covers them all and must not be given out.
    votes.add(fresh, 9, 2);
    EXPECT_FALSE(votes.lead().has_value()) << "added without it";

    fresh = {3};
    // Asking for the lead again makes add() search all the votes, the 2 included. Positions 2 and
    // 3 have 2 votes around them, fewer than the 3 around position 7.
    votes.add(fresh, 9, 3, QueryVotes::Keeping::votesAndLead);
    EXPECT_EQ(votes.lead(), (VotedPosition{7, 3})) << "counted again from every vote";
}

TEST(QueryVotesTest, AQueryShorterThanTheOneCountedStartsAfresh) {
    QueryVotes votes;
    std::vector<std::uint32_t> fresh{5, 1, 3};
    // Three votes stand for six entries here, so resumeAt() answers in entries and not in votes.
    votes.add(fresh, 5, 6);

    EXPECT_EQ(votes.resumeAt(6), 6U) << "nothing new";
    EXPECT_EQ(votes.resumeAt(9), 6U) << "grown";
    EXPECT_EQ(votes.sorted().size(), 3U);
    // Four entries are fewer than the six counted, so this call also clears the votes; it has to
    // come after the checks that need them.
    EXPECT_EQ(votes.resumeAt(4), 0U) << "shorter";
    EXPECT_TRUE(votes.sorted().empty());
}

TEST(QueryVotesTest, FindsEveryMeetingOfVotesAStepApartOrLess) {
    std::mt19937 random(5);
    for (const std::uint32_t spread : {2U, 3U, 40U, 400U})
        for (const std::size_t count : {1U, 15U, 16U, 17U, 33U, 1'000U}) {
            std::vector<std::uint32_t> votes(count);
            for (auto& vote : votes)
                vote = static_cast<std::uint32_t>(random() % (spread * count));
            // The range grows with the count, so neighbours lie about `spread` apart on average:
            // at 2 many meet, at 400 few do.
            std::ranges::sort(votes);
            std::vector<bool> visited(count);
            std::size_t previousEnd = 0;

            forEachMeeting(votes, [&](std::size_t first, std::size_t last) {
                // Ranges must rise without overlapping, or a caller would count the votes in both
                // twice.
                ASSERT_LE(previousEnd, first);
                ASSERT_LT(first, last);
                ASSERT_LE(last, count);
                // A bound between two votes a step apart or less would hide each from the other's
                // count, so the gap on both sides of a range must be wider.
                if (first > 0) {
                    EXPECT_GT(votes[first] - votes[first - 1], 1U) << "split at " << first;
                }
                if (last < count) {
                    EXPECT_GT(votes[last] - votes[last - 1], 1U) << "split at " << last;
                }
                std::fill(visited.begin() + static_cast<std::ptrdiff_t>(first),
                          visited.begin() + static_cast<std::ptrdiff_t>(last), true);
                previousEnd = last;
            });

            // Ranges may hold lone votes as well, so only the near pairs are required to be
            // visited. With the bounds checked above, both votes of such a pair lie in the same
            // range.
            for (std::size_t number = 0; number + 1 < count; ++number)
                if (votes[number + 1] - votes[number] <= 1) {
                    EXPECT_TRUE(visited[number] && visited[number + 1])
                        << "votes " << number << " and " << number + 1 << " of " << count;
                }
        }
}

} // namespace
} // namespace platform
