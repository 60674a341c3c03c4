#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A 128-bit identifier. Any 16 bytes are a valid value; the bytes are kept in the order in which
// the textual form writes them, which is also the order they are stored in the database.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier, 00000000-0000-0000-0000-000000000000.
    constexpr UUID() = default;
    constexpr explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier from OpenSSL's generator.
    static UUID random();

    // Accepts the hyphenated 36-character form in either letter case; anything else is nullopt.
    static std::optional<UUID> parse(std::string_view text);

    // nullopt unless exactly 16 bytes are given.
    static std::optional<UUID> fromBytes(std::span<const std::uint8_t> bytes);

    const Bytes& bytes() const { return bytes_; }

    // Upper-case hyphenated form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string toString() const;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend std::strong_ordering operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_{};
};

} // namespace platform

template <>
struct std::hash<platform::UUID> {
    std::size_t operator()(const platform::UUID& uuid) const noexcept;
};
