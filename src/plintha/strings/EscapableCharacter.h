#pragma once

#include <optional>
#include <string_view>

namespace plintha {

// A character that escaped() puts a backslash before. Each raw value is a regular expression that
// captures the character in group 1.
enum class EscapableCharacter { doublequotes, backslashes, backticks };

std::string_view rawValue(EscapableCharacter character);
std::optional<EscapableCharacter> escapableCharacter(std::string_view rawValue);

} // namespace plintha
