/*
 * Turns socket addresses and text into raw address bytes and classifies them by their leading
 * bits. Both factories store the bytes in network order, so index 0 is the first octet, with an
 * IPv4 address in the first four and zeros after it. isPublic() rules out listed ranges and counts
 * whatever is left as public; the IPv6 forms it knows to embed an IPv4 address are judged by that
 * address.
 */
#include "platform/http/IpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

bool isPublicV4(const std::uint8_t* a) {
    const auto in = [a](std::uint8_t first, std::uint8_t second, int prefix) {
        const std::uint32_t address =
            (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) | a[3];
        const std::uint32_t network = (std::uint32_t{first} << 24) | (std::uint32_t{second} << 16);
        // Shifting a 32-bit value by 32 is undefined, hence the separate case for prefix 0.
        const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
        return (address & mask) == (network & mask);
    };
    // `in` takes two octets, so the /24 ranges are compared octet by octet.
    return !(in(0, 0, 8) || in(10, 0, 8) || in(100, 64, 10) || in(127, 0, 8) || in(169, 254, 16) ||
             in(172, 16, 12) || in(192, 168, 16) || in(198, 18, 15) || in(224, 0, 4) || in(240, 0, 4) ||
             (a[0] == 192 && a[1] == 0 && (a[2] == 0 || a[2] == 2)) ||
             (a[0] == 198 && a[1] == 51 && a[2] == 100) || (a[0] == 203 && a[1] == 0 && a[2] == 113));
}

// The prefix must not be longer than 16 bytes, as only its length bounds the comparison.
bool startsWith(const Bytes& bytes, std::initializer_list<std::uint8_t> prefix) {
    return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool isPublicV6(const Bytes& b) {
    const bool allZeroUpTo12 =
        std::all_of(b.begin(), b.begin() + 12, [](std::uint8_t byte) { return byte == 0; });
    // ::, ::1 and the IPv4-compatible form ::a.b.c.d
    if (allZeroUpTo12) return b[12] != 0 || b[13] != 0 ? isPublicV4(&b[12]) : false;
    // ::ffff:a.b.c.d and the NAT64 prefix 64:ff9b::/96 carry an IPv4 address
    if (startsWith(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}) ||
        startsWith(b, {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0}))
        return isPublicV4(&b[12]);
    if ((b[0] & 0xfe) == 0xfc) return false;                   // fc00::/7 unique local
    // Mask 0xc0 keeps the top two bits, so fe80 to febf match.
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;   // fe80::/10 link-local
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return false;   // fec0::/10 site-local
    if (b[0] == 0xff) return false;                            // multicast
    if (startsWith(b, {0x20, 0x01, 0x0d, 0xb8})) return false; // documentation
    if (startsWith(b, {0x20, 0x02})) return isPublicV4(&b[2]); // 6to4 embeds an IPv4 address
    return true;
}

} // namespace

std::optional<IpAddress> IpAddress::fromSocketAddress(const sockaddr& address) {
    Bytes bytes{};
    if (address.sa_family == AF_INET) {
        sockaddr_in v4;
        std::memcpy(&v4, &address, sizeof v4);
        std::memcpy(bytes.data(), &v4.sin_addr, 4);
        return IpAddress(true, bytes);
    }
    if (address.sa_family == AF_INET6) {
        sockaddr_in6 v6;
        // Copies more bytes than sizeof(sockaddr), so the reference must point into a full
        // sockaddr_in6.
        std::memcpy(&v6, &address, sizeof v6);
        std::memcpy(bytes.data(), &v6.sin6_addr, 16);
        return IpAddress(false, bytes);
    }
    return std::nullopt;
}

std::optional<IpAddress> IpAddress::parse(const std::string& text) {
    Bytes bytes{};
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return IpAddress(true, bytes);
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return IpAddress(false, bytes);
    return std::nullopt;
}

std::string IpAddress::text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    inet_ntop(isV4_ ? AF_INET : AF_INET6, bytes_.data(), buffer, sizeof buffer);
    return buffer;
}

bool IpAddress::isLoopback() const {
    if (isV4_) return bytes_[0] == 127;
    if (startsWith(bytes_, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff})) return bytes_[12] == 127;
    return startsWith(bytes_, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
}

bool IpAddress::isPublic() const {
    return isV4_ ? isPublicV4(bytes_.data()) : isPublicV6(bytes_);
}

} // namespace platform
