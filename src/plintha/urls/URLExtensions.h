#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace plintha {

// The query of `url` as names mapped to values, percent-decoded ("+" stays "+"); a name without
// "=" maps to the empty text and a repeated name to its last value. Nothing when the URL has no
// query or cannot be taken apart; a bare "?" gives an empty map.
std::optional<std::map<std::string, std::string>> queryParameters(std::string_view url);

// `url` with one query item per entry appended after the existing ones, names and values in
// Unicode normalisation form C and percent-encoded (everything but letters, digits and "-._~").
// The URL as it is when it cannot be taken apart.
std::string addDictionaryAsQueryParameters(std::string_view url,
                                           const std::map<std::string, std::string>& parameters);

// True for an "http", "https" (both with a host) or "file" URL; scheme names are case-sensitive.
bool isValidURL(std::string_view text);

} // namespace plintha
