#pragma once

#include <algorithm>
#include <functional>
#include <ranges>
#include <string>
#include <unordered_set>
#include <vector>

namespace plintha {

// The list in its order and length, each element replaced by the first equal one in `with`.
template <class T>
std::vector<T> mergeReplacingMatches(const std::vector<T>& list, const std::vector<T>& with) {
    std::vector<T> merged;
    merged.reserve(list.size());
    for (const auto& element : list) {
        const auto match = std::ranges::find(with, element);
        merged.push_back(match == with.end() ? element : *match);
    }
    return merged;
}

// True when every element of `other` occurs in `list`.
template <class T>
bool containsAll(const std::vector<T>& list, const std::vector<T>& other) {
    return std::ranges::all_of(
        other, [&](const T& element) { return std::ranges::find(list, element) != list.end(); });
}

// The elements in their order, each at its first occurrence only.
template <class T, class Hash = std::hash<T>>
std::vector<T> uniq(const std::vector<T>& list) {
    std::unordered_set<T, Hash> seen;
    std::vector<T> unique;
    for (const auto& element : list) {
        if (seen.insert(element).second) unique.push_back(element);
    }
    return unique;
}

template <std::ranges::sized_range Range>
bool isNotEmpty(const Range& range) {
    return std::ranges::size(range) > 0;
}

std::string joinedByNewlines(const std::vector<std::string>& texts);

// The texts joined and cut again into lines that keep their closing "\n". A line break right
// after another one starts the next line rather than standing alone: "a\n\nb" gives "a\n" and
// "\nb".
std::vector<std::string> rebuiltByNewlines(const std::vector<std::string>& texts);

} // namespace plintha
