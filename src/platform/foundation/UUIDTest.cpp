/*
 * Checks the identifier's text and byte forms, its ordering, its random generation and its use as
 * a hash key. Many cases go through parse or fromBytes and compare the result with bytes or text
 * written out by hand.
 */
#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>
#include <vector>

namespace platform {
namespace {

TEST(UUIDTest, TextAndBytesFollowTheSameOrder) {
    const auto uuid = UUID::parse("00112233-4455-6677-8899-aabbccddeeff");
    ASSERT_TRUE(uuid);
    // Each byte has its own value, so a swapped byte or group would show.
    const UUID::Bytes expected{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(uuid->bytes(), expected);
    EXPECT_EQ(uuid->toString(), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(UUIDTest, ParsesEitherCaseToTheSameValue) {
    EXPECT_EQ(UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
              UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST(UUIDTest, RejectsMalformedText) {
    // Some entries fail on length alone. The misplaced hyphen and the leading space keep it at 36
    // characters, so the check of each position must refuse them.
    for (const auto* text : {
             "",
             "E621E1F8C36C495A93FC0C247A3E6E5F",      // no hyphens
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5",   // one digit short
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", // one digit long
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",  // not hexadecimal
             "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",  // hyphen misplaced
             "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}",
             " E621E1F8-C36C-495A-93FC-0C247A3E6E5",
         }) {
        EXPECT_FALSE(UUID::parse(text)) << text;
    }
}

TEST(UUIDTest, AnySixteenBytesRoundTripThroughTextAndBytes) {
    // Byte 6 is 0x10 and byte 8 is 0x00, not the marks of a version 4 identifier: neither reader
    // may insist on version or variant.
    const std::vector<std::uint8_t> bytes{0xFF, 0x00, 0x7F, 0x80, 0x01, 0xFE, 0x10, 0xEF,
                                          0x00, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
    const auto uuid = UUID::fromBytes(bytes);
    ASSERT_TRUE(uuid);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), uuid->bytes().begin()));
    EXPECT_EQ(UUID::parse(uuid->toString()), uuid);
}

TEST(UUIDTest, FromBytesRequiresExactlySixteen) {
    // One buffer of 17 bytes serves for one too few, one too many and exactly enough.
    const std::vector<std::uint8_t> bytes(17, 0xAB);
    EXPECT_FALSE(UUID::fromBytes(std::span(bytes).first(15)));
    EXPECT_FALSE(UUID::fromBytes(bytes));
    EXPECT_TRUE(UUID::fromBytes(std::span(bytes).first(16)));
}

TEST(UUIDTest, DefaultIsNil) {
    EXPECT_EQ(UUID().toString(), "00000000-0000-0000-0000-000000000000");
}

TEST(UUIDTest, OrdersByBytesFromTheFirst) {
    // The first byte decides, 0x00 against 0x01, although the last byte of `low` is the larger
    // one.
    const auto low = *UUID::parse("00000000-0000-0000-0000-0000000000FF");
    const auto high = *UUID::parse("01000000-0000-0000-0000-000000000000");
    EXPECT_LT(low, high);
    EXPECT_NE(low, high);
}

TEST(UUIDTest, RandomIsVersionFourAndDistinct) {
    std::set<UUID> seen;
    for (int index = 0; index < 100; ++index) {
        const auto uuid = UUID::random();
        // The high half of byte 6 is the version, and the top two bits of byte 8 must be 10.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
        seen.insert(uuid);
    }
    // A repeated identifier would leave the set smaller than 100.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(UUIDTest, HashSeparatesIdentifiersThatDifferInOneByte) {
    std::unordered_set<UUID> set;
    // Sets a single byte to 1 at each of the 16 positions, so both halves of the hash input are
    // covered.
    for (std::uint8_t index = 0; index < 16; ++index) {
        UUID::Bytes bytes{};
        bytes[index] = 1;
        set.insert(UUID(bytes));
    }
    set.insert(UUID());
    EXPECT_EQ(set.size(), 17u);
    // The key comes from text, while the stored one was built from bytes: equal values must hash
    // alike however they were made.
    EXPECT_EQ(set.count(*UUID::parse("00000000-0000-0000-0000-000000000001")), 1u);
}

} // namespace
} // namespace platform
