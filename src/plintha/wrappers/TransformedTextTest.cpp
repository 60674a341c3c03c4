/*
 * Checks that text is transformed on construction, on assignment and after a change in place, and
 * that comparing and hashing use the stored result.
 */
#include "plintha/wrappers/TransformedText.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace plintha {
namespace {

TEST(TransformedTextTest, LowercasedStoresLowerCaseHoweverTheTextGetsIn) {
    Lowercased text("Björk GUÐMUNDSDÓTTIR");
    EXPECT_EQ(text.wrappedValue(), "björk guðmundsdóttir");

    text = "ÉLAN";
    EXPECT_EQ(text.wrappedValue(), "élan");

    text.modify([](std::string& value) { value += " VITAL"; });
    EXPECT_EQ(text.wrappedValue(), "élan vital");
}

TEST(TransformedTextTest, TrimmedStoresTextWithoutOuterWhiteSpace) {
    Trimmed text("\tHyper  ballad\n");
    EXPECT_EQ(text.wrappedValue(), "Hyper  ballad");

    // The no-break space U+00A0 is not ASCII, so trimming has to know Unicode white space.
    text = " \u00A0Jóga\r\n";
    EXPECT_EQ(text.wrappedValue(), "Jóga");

    text.modify([](std::string& value) { value = "  " + value + "  "; });
    EXPECT_EQ(text.wrappedValue(), "Jóga");
}

TEST(TransformedTextTest, EqualityAndHashingGoByTheStoredText) {
    EXPECT_EQ(Lowercased("ABC"), Lowercased("abc"));
    EXPECT_NE(Lowercased("ABC"), Lowercased("abd"));

    // " a " and "a\n" are both stored as "a", so they hash and compare alike and the set keeps one
    // of them beside "b".
    const std::unordered_set<Trimmed> set{Trimmed(" a "), Trimmed("a\n"), Trimmed("b")};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
} // namespace plintha
