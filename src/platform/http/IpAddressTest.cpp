/*
 * Checks address classification and parsing with textual samples, some of them chosen on either
 * side of a range's edge. The tables go through IpAddress::parse(), so a parsing fault shows up
 * here as well.
 */
#include "platform/http/IpAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

struct AddressCase {
    const char* text;
    bool isPublic;
};

TEST(IpAddress, onlyPublicInternetAddressesArePublic) {
    const std::vector<AddressCase> cases{
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"0.0.0.0", false},
        {"127.0.0.1", false},
        {"127.255.0.9", false},
        {"10.1.2.3", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.1.1", false},
        {"169.254.169.254", false},
        {"100.64.0.1", false},
        {"100.128.0.1", true},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"192.0.2.1", false},
        {"2606:4700::1111", true},
        {"::", false},
        {"::1", false},
        {"fe80::1", false},
        {"fd00::1", false},
        {"fc12::1", false},
        {"ff02::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:10.0.0.1", false},
        {"::ffff:93.184.216.34", true},
        {"64:ff9b::a9fe:a9fe", false},
        {"2002:c0a8:0101::1", false},
        {"2001:db8::1", false},
    };
    for (const auto& [text, isPublic] : cases) {
        const auto address = IpAddress::parse(text);
        // ASSERT stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(address) << text;
        EXPECT_EQ(address->isPublic(), isPublic) << text;
    }
}

TEST(IpAddress, loopbackIsThisComputerOnly) {
    for (const auto* text : {"127.0.0.1", "127.9.8.7", "::1", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(IpAddress::parse(text)->isLoopback()) << text;
    }
    // "::" and "::2" are the neighbours of ::1, and the last entry is an IPv4-mapped address
    // outside 127/8.
    for (const auto* text : {"128.0.0.1", "10.0.0.1", "::", "::2", "fe80::1", "::ffff:10.0.0.1"}) {
        EXPECT_FALSE(IpAddress::parse(text)->isLoopback()) << text;
    }
}

TEST(IpAddress, parsesOnlyNumericAddresses) {
    EXPECT_FALSE(IpAddress::parse("localhost"));
    // inet_pton wants all four parts, unlike inet_aton, which would take "1.2.3".
    EXPECT_FALSE(IpAddress::parse("1.2.3"));
    EXPECT_EQ(IpAddress::parse("::ffff:127.0.0.1")->text(), "::ffff:127.0.0.1");
    EXPECT_TRUE(IpAddress::parse("10.0.0.1")->isV4());
}

} // namespace
} // namespace platform
