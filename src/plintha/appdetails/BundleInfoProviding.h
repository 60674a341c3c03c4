#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace plintha {

// A value of the program's info dictionary. Readers that want text treat any other kind as absent.
using InfoValue = std::variant<std::string, std::int64_t, double, bool>;

inline constexpr std::string_view bundleNameKey = "CFBundleName";
inline constexpr std::string_view bundleShortVersionKey = "CFBundleShortVersionString";
inline constexpr std::string_view bundleVersionKey = "CFBundleVersion";

// What the identity readers need of a program's bundle.
class BundleInfoProviding {
public:
    virtual ~BundleInfoProviding() = default;

    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual std::optional<InfoValue> object(std::string_view infoDictionaryKey) const = 0;
};

} // namespace plintha
