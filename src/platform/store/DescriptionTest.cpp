/*
 * Checks which text description() chooses for each kind of value, using CounterFeature's types as
 * samples.
 */
#include "platform/store/Description.h"

#include "platform/store/CounterFeature.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace platform {
namespace {

using fixtures::CounterFeature;

// Has neither a describe overload nor a formatter.
struct Opaque {};

TEST(DescriptionTest, UsesDescribeThenFmtThenTheCaseNameOfAVariant) {
    EXPECT_EQ(description(CounterFeature::State{}), "count=0 log=[] fact=none");
    EXPECT_EQ(description(42), "42");
    EXPECT_EQ(description(std::string("text")), "text");
    EXPECT_EQ(description(CounterFeature::Action{CounterFeature::Record{7}}), "Record(7)");
    // Flood has no describe overload, so its type name is printed.
    EXPECT_EQ(description(CounterFeature::Action{CounterFeature::Flood{}}),
              "platform::fixtures::CounterFeature::Flood");
    // The active int is formatted although Opaque is not printable.
    EXPECT_EQ(description(std::variant<int, Opaque>{5}), "5");
    EXPECT_EQ(description(Opaque{}), "<unprintable>");
}

} // namespace
} // namespace platform
