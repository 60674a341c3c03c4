#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct sockaddr;

namespace platform {

// An IPv4 or IPv6 address a connection is about to be made to.
class IpAddress {
public:
    // Nothing for an address of another family.
    static std::optional<IpAddress> fromSocketAddress(const sockaddr& address);
    // Nothing for text that is not a dotted IPv4 or an IPv6 address.
    static std::optional<IpAddress> parse(const std::string& text);

    bool isV4() const { return isV4_; }
    std::string text() const;

    // Whether the address belongs to the public internet: false for the unspecified, loopback,
    // private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local (169.254/16, fe80::/10), shared
    // (100.64/10), multicast, broadcast and reserved (240/4) ranges, for the documentation and
    // benchmarking ranges, and for IPv6 addresses that embed such an IPv4 address.
    bool isPublic() const;
    // 127.0.0.0/8, ::1, and an IPv4-mapped loopback address: this computer.
    bool isLoopback() const;

private:
    IpAddress(bool isV4, std::array<std::uint8_t, 16> bytes) : isV4_(isV4), bytes_(bytes) {}

    bool isV4_;
    // An IPv4 address in the first four bytes.
    std::array<std::uint8_t, 16> bytes_;
};

} // namespace platform
