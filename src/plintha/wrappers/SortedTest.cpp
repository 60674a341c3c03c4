/*
 * Checks that a `Sorted` list is in order after construction, in-place change and assignment, in
 * both directions and with different kinds of key. The tests compare only titles, so each song
 * needs a title that tells it apart.
 */
#include "plintha/wrappers/Sorted.h"

#include <gtest/gtest.h>

#include <string>

namespace plintha {
namespace {

struct Song {
    int plays;
    std::string title;
};

std::vector<std::string> titles(const std::vector<Song>& songs) {
    std::vector<std::string> result;
    for (const auto& song : songs)
        result.push_back(song.title);
    return result;
}

using SortedSongs = Sorted<Song, int>;

TEST(SortedTest, KeepsTheListSortedThroughEveryChange) {
    SortedSongs songs({{3, "c"}, {1, "a"}, {2, "b"}}, &Song::plays, SortDirection::ascending);
    EXPECT_EQ(titles(songs.wrappedValue()), (std::vector<std::string>{"a", "b", "c"}));

    // The new song goes in at the end, but its 0 plays must bring it to the front once `modify`
    // has sorted again.
    songs.modify([](std::vector<Song>& list) { list.push_back({0, "z"}); });
    EXPECT_EQ(titles(songs.wrappedValue()), (std::vector<std::string>{"z", "a", "b", "c"}));

    // Assignment replaces the elements only; the key and direction given at construction still
    // apply.
    songs = std::vector<Song>{{4, "d"}, {5, "e"}, {1, "a"}};
    EXPECT_EQ(titles(songs.wrappedValue()), (std::vector<std::string>{"a", "d", "e"}));
}

TEST(SortedTest, DescendingPutsLargerKeysFirst) {
    SortedSongs songs({{4, "d"}, {5, "e"}}, &Song::plays, SortDirection::descending);
    EXPECT_EQ(titles(songs.wrappedValue()), (std::vector<std::string>{"e", "d"}));
    EXPECT_EQ(songs.direction(), SortDirection::descending);
}

TEST(SortedTest, EqualKeysKeepTheirIncomingOrderInBothDirections) {
    // Three songs share the key 1. Descending must move "x" with 2 plays to the front without
    // reversing those three, which a sort followed by a reversal would do.
    const std::vector<Song> list{{1, "first"}, {2, "x"}, {1, "second"}, {1, "third"}};

    EXPECT_EQ(titles(SortedSongs(list, &Song::plays, SortDirection::ascending).wrappedValue()),
              (std::vector<std::string>{"first", "second", "third", "x"}));
    EXPECT_EQ(titles(SortedSongs(list, &Song::plays, SortDirection::descending).wrappedValue()),
              (std::vector<std::string>{"x", "first", "second", "third"}));
}

TEST(SortedTest, SortsByAComputedKey) {
    // The play counts are equal, so only the title lengths 1, 2 and 3 can produce the expected
    // order.
    Sorted<Song, std::size_t> songs(
        {{1, "ccc"}, {1, "a"}, {1, "bb"}}, [](const Song& song) { return song.title.size(); },
        SortDirection::ascending);
    EXPECT_EQ(titles(songs.wrappedValue()), (std::vector<std::string>{"a", "bb", "ccc"}));
}

} // namespace
} // namespace plintha
