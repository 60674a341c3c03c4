/*
 * Creates, reads and writes 128-bit identifiers and hashes them for unordered containers. Parsing
 * and printing share one table of hyphen positions and go through the bytes in the same order, so
 * a value survives the round trip, though letters come back in upper case. Malformed input gives
 * nullopt; a failing random generator throws.
 */
#include "platform/foundation/UUID.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {
// Indexes into the 36-character text, counting the hyphens before them.
constexpr std::array<std::size_t, 4> hyphenPositions{8, 13, 18, 23};
constexpr std::string_view hexDigits = "0123456789ABCDEF";

std::optional<std::uint8_t> hexValue(char character) {
    if (character >= '0' && character <= '9') return static_cast<std::uint8_t>(character - '0');
    if (character >= 'A' && character <= 'F') return static_cast<std::uint8_t>(character - 'A' + 10);
    if (character >= 'a' && character <= 'f') return static_cast<std::uint8_t>(character - 'a' + 10);
    return std::nullopt;
}

bool isHyphenPosition(std::size_t index) {
    return std::find(hyphenPositions.begin(), hyphenPositions.end(), index) != hyphenPositions.end();
}
} // namespace

UUID UUID::random() {
    Bytes bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("RAND_bytes failed to produce a random identifier");
    }
    // The high four bits become the version, 4, and the low four stay random: 0xAB turns into
    // 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, the standard variant, so this byte prints as 8, 9, A or B
    // followed by a random digit.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return UUID(bytes);
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    std::size_t nibble = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (isHyphenPosition(index)) {
            if (text[index] != '-') return std::nullopt;
            continue;
        }
        const auto value = hexValue(text[index]);
        if (!value) return std::nullopt;
        auto& byte = bytes[nibble / 2];
        // The even nibble sets the high half and the odd one fills the low half: "E6" gives 0xE0,
        // then 0xE6. 36 characters less 4 hyphens are 32 nibbles, so the index stays below 16.
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? *value << 4 : byte | *value);
        ++nibble;
    }
    return UUID(bytes);
}

std::optional<UUID> UUID::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 16) return std::nullopt;
    Bytes copy;
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return UUID(copy);
}

std::string UUID::toString() const {
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes_.size(); ++index) {
        // Tested on the text length before each byte: four bytes make 8 characters and bring the
        // first hyphen, two more bytes reach 13 and bring the next.
        if (isHyphenPosition(text.size())) text.push_back('-');
        text.push_back(hexDigits[bytes_[index] >> 4]);
        text.push_back(hexDigits[bytes_[index] & 0x0F]);
    }
    return text;
}

} // namespace platform

std::size_t std::hash<platform::UUID>::operator()(const platform::UUID& uuid) const noexcept {
    // The two halves mixed by the splitmix64 finaliser: random identifiers are spread already,
    // counted ones need mixing, and hash tables of every listen hash often.
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    // memcpy reads in the machine's byte order, so the hash can differ between platforms and is
    // not fit for storing.
    std::memcpy(&high, uuid.bytes().data(), sizeof high);
    std::memcpy(&low, uuid.bytes().data() + sizeof high, sizeof low);
    // Multiplying one half first keeps identifiers with equal halves from all cancelling to zero,
    // as a plain XOR would.
    auto hash = high ^ (low * 0x9E3779B97F4A7C15ULL);
    hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ULL;
    hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::size_t>(hash ^ (hash >> 31));
}
