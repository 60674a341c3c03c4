#include "platform/matching/QueryVotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace platform {
namespace {

TEST(QueryVotesTest, KeepsTheVotesOfEveryBatchInOrder) {
    std::mt19937 random(2);
    QueryVotes votes;
    std::vector<std::uint32_t> all;
    std::size_t counted = 0;
    for (const std::size_t batch : {0U, 500U, 1U, 0U, 20'000U, 3U}) {
        std::vector<std::uint32_t> fresh(batch);
        for (auto& vote : fresh)
            vote = static_cast<std::uint32_t>(random() % 50'000);
        all.insert(all.end(), fresh.begin(), fresh.end());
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

TEST(QueryVotesTest, AQueryShorterThanTheOneCountedStartsAfresh) {
    QueryVotes votes;
    std::vector<std::uint32_t> fresh{5, 1, 3};
    votes.add(fresh, 5, 6);

    EXPECT_EQ(votes.resumeAt(6), 6U) << "nothing new";
    EXPECT_EQ(votes.resumeAt(9), 6U) << "grown";
    EXPECT_EQ(votes.sorted().size(), 3U);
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
            std::ranges::sort(votes);
            std::vector<bool> visited(count);
            std::size_t previousEnd = 0;

            forEachMeeting(votes, [&](std::size_t first, std::size_t last) {
                ASSERT_LE(previousEnd, first);
                ASSERT_LT(first, last);
                ASSERT_LE(last, count);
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

            for (std::size_t number = 0; number + 1 < count; ++number)
                if (votes[number + 1] - votes[number] <= 1) {
                    EXPECT_TRUE(visited[number] && visited[number + 1])
                        << "votes " << number << " and " << number + 1 << " of " << count;
                }
        }
}

} // namespace
} // namespace platform
