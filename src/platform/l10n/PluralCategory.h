#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The plural forms of CLDR; which of them a language uses, and for which numbers, varies.
enum class PluralCategory { zero, one, two, few, many, other };

std::string_view rawValue(PluralCategory category);
std::optional<PluralCategory> pluralCategory(std::string_view rawValue);

// The form a count takes in the locale's language, by its CLDR plural rules: English says
// "1 listen" but "0 listens", French "0 écoute", Russian "21 прослушивание".
PluralCategory selectPluralCategory(double count, const std::string& locale);

} // namespace platform
