/*
 * Pins down order, duplicates and empty input for the list helpers, and the bounds for clamped.
 * Where equal elements must be told apart, the tests use a type whose label takes no part in
 * equality. Several calls name the element type because it cannot be deduced from a braced list.
 */
#include "plintha/collections/ArrayExtensions.h"
#include "plintha/collections/ComparableExtensions.h"

#include <gtest/gtest.h>

namespace plintha {
namespace {

// Equal by identifier only, so a test can tell which of two equal elements was taken.
struct Item {
    int id;
    std::string label;
    friend bool operator==(const Item& a, const Item& b) { return a.id == b.id; }
};

std::vector<std::string> labels(const std::vector<Item>& items) {
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.label);
    return result;
}

TEST(ArrayExtensionsTest, MergeReplacesEachElementWithItsFirstMatch) {
    const std::vector<Item> list{{1, "old 1"}, {2, "old 2"}, {3, "old 3"}};

    // Item 1 takes "new 1", the earlier of its two matches; 2 has no match and stays; 9 is not in
    // the list and is not added.
    EXPECT_EQ(labels(mergeReplacingMatches(list, {{3, "new 3"}, {1, "new 1"}, {1, "newer 1"}, {9, "new 9"}})),
              (std::vector<std::string>{"new 1", "old 2", "new 3"}));
    EXPECT_EQ(labels(mergeReplacingMatches(list, {})), labels(list));
}

TEST(ArrayExtensionsTest, ContainsAll) {
    const std::vector<int> list{1, 2, 3};
    EXPECT_TRUE(containsAll(list, {3, 1}));
    // Occurrence is checked, not number: the single 2 in the list answers for both.
    EXPECT_TRUE(containsAll(list, {2, 2}));
    EXPECT_TRUE(containsAll(list, {}));
    EXPECT_FALSE(containsAll(list, {1, 4}));
    EXPECT_FALSE(containsAll<int>({}, {1}));
}

TEST(ArrayExtensionsTest, UniqKeepsFirstOccurrencesInOrder) {
    EXPECT_EQ(uniq<int>({3, 1, 3, 2, 1}), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(uniq<std::string>({"a", "a", "a"}), (std::vector<std::string>{"a"}));
    EXPECT_EQ(uniq<int>({}), std::vector<int>{});
}

TEST(ArrayExtensionsTest, IsNotEmpty) {
    EXPECT_TRUE(isNotEmpty(std::vector<int>{0}));
    EXPECT_FALSE(isNotEmpty(std::vector<int>{}));
}

TEST(ArrayExtensionsTest, JoinedByNewlines) {
    // The empty last text still gets its separator, hence the closing line break.
    EXPECT_EQ(joinedByNewlines({"a", "b", ""}), "a\nb\n");
    EXPECT_EQ(joinedByNewlines({"only"}), "only");
    EXPECT_EQ(joinedByNewlines({}), "");
}

TEST(ArrayExtensionsTest, RebuiltByNewlinesCutsAfterEachLineBreak) {
    // Three joined breaks show the rule: the search starts at index 1 and finds the second break,
    // giving "\n\n", and the third is left as a line of its own. In the first case the texts join
    // to "ab\n" and "c", so the original boundaries are lost.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"a", "b", "\nc"}, {"ab\n", "c"}},
        {{"a\n\nb"}, {"a\n", "\nb"}},
        {{"\n", "\n", "\n"}, {"\n\n", "\n"}},
        {{"ä\nö", "\n"}, {"ä\n", "ö\n"}},
        {{"no break"}, {"no break"}},
        {{"", ""}, {}},
        {{}, {}},
    };
    for (const auto& [texts, lines] : cases)
        EXPECT_EQ(rebuiltByNewlines(texts), lines) << joinedByNewlines(texts);
}

TEST(ComparableExtensionsTest, Clamped) {
    EXPECT_EQ(clamped(-1, 0, 10), 0);
    EXPECT_EQ(clamped(11, 0, 10), 10);
    EXPECT_EQ(clamped(0, 0, 10), 0);
    EXPECT_EQ(clamped(10, 0, 10), 10);
    EXPECT_EQ(clamped(0.5, 0.0, 1.0), 0.5);
}

} // namespace
} // namespace plintha
