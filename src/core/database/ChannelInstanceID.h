#pragma once

#include "core/database/ChannelType.h"
#include "platform/database/DatabaseValueConvertible.h"

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace orvell {

// Identifies one channel instance. The raw text is either a channel type's raw value alone
// ("lastfm") or that raw value, a colon and four upper-case hexadecimal digits
// ("lbCompatible:0A7F"); either way the text before the first colon names the type.
struct ChannelInstanceID {
    std::string rawValue{};

    // A new identifier of the second form. The digits are the first four of a fresh identifier
    // from the UUIDGenerator dependency: random live, chosen by the test in tests. Stored
    // instances are not consulted.
    static ChannelInstanceID generate(ChannelType type);

    // The type named by the text before the first colon (the whole text without one); nullopt
    // when that is no type's raw value.
    std::optional<ChannelType> channelType() const;

    friend bool operator==(const ChannelInstanceID&, const ChannelInstanceID&) = default;
    friend std::strong_ordering operator<=>(const ChannelInstanceID&, const ChannelInstanceID&) = default;
};

std::ostream& operator<<(std::ostream& stream, const ChannelInstanceID& id);

} // namespace orvell

template <>
struct std::hash<orvell::ChannelInstanceID> {
    std::size_t operator()(const orvell::ChannelInstanceID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

// Stored as its raw text.
template <>
struct platform::DatabaseValueConvertible<orvell::ChannelInstanceID> {
    static platform::DatabaseValue toDatabaseValue(const orvell::ChannelInstanceID& id) {
        return platform::DatabaseValue(id.rawValue);
    }
    static std::optional<orvell::ChannelInstanceID> fromDatabaseValue(const platform::DatabaseValue& value) {
        const auto* text = std::get_if<std::string>(&value.storage());
        if (text == nullptr) return std::nullopt;
        return orvell::ChannelInstanceID{*text};
    }
};
