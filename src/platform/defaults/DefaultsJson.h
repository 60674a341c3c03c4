#pragma once

#include "platform/defaults/DefaultsValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The file format of a defaults suite: a JSON object mapping each key to
// {"type": "bool" | "integer" | "double" | "string" | "data" | "stringArray" | "dictionary",
//  "value": ...}, so that types survive a round trip. Data is base64; doubles that JSON cannot
// hold are the strings "nan", "inf" and "-inf". Invalid UTF-8 in strings is stored as U+FFFD.
std::string encodeDefaultsJson(const DefaultsDictionary& values);

// Null when the text is not a well-formed suite; one bad entry rejects the whole file so that
// nothing in it is silently dropped.
std::optional<DefaultsDictionary> decodeDefaultsJson(std::string_view text);

} // namespace platform
