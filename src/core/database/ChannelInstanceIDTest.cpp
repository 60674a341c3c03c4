/*
 * Checks both directions of a channel instance identifier: reading the type from its text and
 * generating a text from a type. Fixed UUIDs pin down the exact suffix, and random ones check its
 * form and spread. The last test covers equality and hashing.
 */
#include "core/database/ChannelInstanceID.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

namespace orvell {
namespace {

// The override lasts for this one call, so a test can draw from different generators in turn
// without one affecting the next.
ChannelInstanceID generateWith(platform::UUIDGenerator generator, ChannelType type) {
    platform::DependencyScope scope(
        [&](platform::DependencyValues& values) { values.set<platform::UUIDGeneratorKey>(generator); });
    return ChannelInstanceID::generate(type);
}

// The parse result is dereferenced unchecked, so the text must be a well-formed UUID.
platform::UUIDGenerator constantGenerator(std::string_view text) {
    return platform::UUIDGenerator::constant(*platform::UUID::parse(text));
}

// The cases cover both forms, a second colon ("files:AB:CD" still names files) and a missing
// suffix. Matching is exact and case-sensitive, so "LastFM" and "lbCompatible1" name no type.
TEST(ChannelInstanceIDTest, TheTypeIsTheTextBeforeTheFirstColon) {
    const struct {
        std::string rawValue;
        std::optional<ChannelType> type;
    } cases[] = {
        {"lastfm", ChannelType::lastfm},
        {"lbCompatible:0A7F", ChannelType::lbCompatible},
        {"customRocksky:3B0E", ChannelType::customRocksky},
        {"listenbrainz:000F", ChannelType::listenbrainz},
        {"files:AB:CD", ChannelType::files},
        {"spotify:", ChannelType::spotify},
        {"lbCompatible1", std::nullopt},
        {"LastFM", std::nullopt},
        {"Lastfm:0A7F", std::nullopt},
        {":0A7F", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ChannelInstanceID{testCase.rawValue}.channelType(), testCase.type) << testCase.rawValue;
    }
}

TEST(ChannelInstanceIDTest, GenerateAppendsFourUpperCaseDigitsFromTheUUIDSource) {
    // The UUID is given in lower case and the suffix is expected in upper case, so this covers the
    // change of case as well as the cut after four digits.
    EXPECT_EQ(
        generateWith(constantGenerator("0a7f1234-5678-4abc-9def-0123456789ab"), ChannelType::lbCompatible),
        ChannelInstanceID{"lbCompatible:0A7F"});
    EXPECT_EQ(
        generateWith(constantGenerator("3b0e0000-0000-4000-8000-000000000000"), ChannelType::customRocksky),
        ChannelInstanceID{"customRocksky:3B0E"});
    EXPECT_EQ(
        generateWith(constantGenerator("000f0000-0000-4000-8000-000000000000"), ChannelType::lbCompatible),
        ChannelInstanceID{"lbCompatible:000F"})
        << "leading zeros stay";
    EXPECT_EQ(generateWith(platform::UUIDGenerator::constant(platform::UUID()), ChannelType::maloja),
              ChannelInstanceID{"maloja:0000"});
}

TEST(ChannelInstanceIDTest, GeneratedIdentifiersAreRandomHexadecimalSuffixes) {
    // "lbCompatible:" has 13 characters, so four digits make 17 and the search for a foreign
    // character starts at index 13.
    const auto hasTheGeneratedForm = [](const std::string& text) {
        return text.size() == 17 && text.starts_with("lbCompatible:") &&
               text.find_first_not_of("0123456789ABCDEF", 13) == std::string::npos;
    };
    std::set<char> digits;
    std::set<std::string> identifiers;
    for (int draw = 0; draw < 200; ++draw) {
        const auto id = generateWith(platform::UUIDGenerator::random(), ChannelType::lbCompatible);
        // This has to be an assertion that ends the test, as the iterator arithmetic below relies
        // on a text of at least 13 characters.
        ASSERT_TRUE(hasTheGeneratedForm(id.rawValue)) << id;
        EXPECT_EQ(id.channelType(), ChannelType::lbCompatible);
        digits.insert(id.rawValue.begin() + 13, id.rawValue.end());
        identifiers.insert(id.rawValue);
    }
    // 800 uniform draws miss one of sixteen digits with a probability far below one in a billion.
    EXPECT_EQ(digits.size(), 16U);
    // Repeats are allowed: 200 draws from 65,536 suffixes give about 0.3 equal pairs on average,
    // so a demand for 200 distinct identifiers would fail now and then.
    EXPECT_GT(identifiers.size(), 150U);
}

TEST(ChannelInstanceIDTest, IdentifiersThatDifferOnlyInLetterCaseAreDifferent) {
    const ChannelInstanceID upper{"lbCompatible:0A7F"};
    const ChannelInstanceID lower{"lbCompatible:0a7f"};
    EXPECT_NE(upper, lower);
    // The set uses the std::hash specialisation together with operator==, so both have to treat
    // the two texts as different keys.
    const std::unordered_set<ChannelInstanceID> set{upper, lower};
    EXPECT_EQ(set.size(), 2U);
}

} // namespace
} // namespace orvell
