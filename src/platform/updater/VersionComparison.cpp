/*
 * Orders two version texts in a single walk from left to right, with one cursor in each. Where
 * both cursors stand on a digit, digitRun cuts out the two whole numbers and moves the cursors
 * past them; otherwise one case-folded character of each is compared. The first difference
 * decides, and without one the text that still has characters left is the greater.
 */
#include "platform/updater/VersionComparison.h"

#include <cstddef>

namespace platform {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The digit run that starts at `position`, without its leading zeros; moves `position` past it.
std::string_view digitRun(std::string_view text, std::size_t& position) {
    const auto start = position;
    while (position < text.size() && isDigit(text[position]))
        ++position;
    auto run = text.substr(start, position - start);
    // Stops at the last digit, so "01" becomes "1" and "000" stays a readable "0".
    while (run.size() > 1 && run.front() == '0')
        run.remove_prefix(1);
    return run;
}

} // namespace

std::weak_ordering compareVersions(std::string_view version, std::string_view other) {
    std::size_t left = 0;
    std::size_t right = 0;
    while (left < version.size() && right < other.size()) {
        if (isDigit(version[left]) && isDigit(other[right])) {
            // Compared as numbers of any length: the longer run without leading zeros is larger.
            const auto a = digitRun(version, left);
            const auto b = digitRun(other, right);
            if (a.size() != b.size())
                return a.size() <= b.size() ? std::weak_ordering::less : std::weak_ordering::greater;
            // At equal length the character order of digits is their numeric order, as with 57 and
            // 63.
            if (const auto order = a.compare(b); order != 0)
                return order < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
            // digitRun has already moved both cursors, so the single steps below must not run.
            continue;
        }
        const auto a = static_cast<unsigned char>(folded(version[left]));
        const auto b = static_cast<unsigned char>(folded(other[right]));
        if (a != b) return a < b ? std::weak_ordering::less : std::weak_ordering::greater;
        ++left;
        ++right;
    }
    // At least one text is used up here: 1.2 against 1.2.0 leaves ".0" on the right, which gives
    // less.
    const bool leftRemains = left < version.size();
    const bool rightRemains = right < other.size();
    if (leftRemains == rightRemains) return std::weak_ordering::equivalent;
    return leftRemains ? std::weak_ordering::greater : std::weak_ordering::less;
}

} // namespace platform
