#pragma once

#include <compare>
#include <string_view>

namespace platform {

// Compares two version texts the way people read them: runs of decimal digits by their numeric
// value, every other character one by one without regard to ASCII letter case, and a text that
// goes on after a common stem as the newer one. So 1.10 is newer than 1.9, 1.2B1 equals 1.2b1,
// and 1.2b1 is newer than 1.2: there is no notion of a pre-release.
// `greater` means `version` is newer than `other`.
std::weak_ordering compareVersions(std::string_view version, std::string_view other);

} // namespace platform
