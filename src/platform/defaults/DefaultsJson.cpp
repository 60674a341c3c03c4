/*
 * Converts a suite between its dictionary in memory and JSON text. Encoding recurses between the
 * two encoded overloads, and decoding mirrors it with decoded and decodedDictionary. Decoding is
 * strict: the helpers throw InvalidDefaults at the first mismatch and decodeDefaultsJson turns
 * that into null, so a caller gets the whole suite or nothing.
 */
#include "platform/defaults/DefaultsJson.h"

#include "platform/foundation/Base64.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace platform {

namespace {

using nlohmann::json;

// Carries a failure out of the nested decoding calls; it is thrown and caught only within this
// file.
struct InvalidDefaults : std::runtime_error {
    using std::runtime_error::runtime_error;
};

DefaultsData decodedData(const std::string& text) {
    auto data = base64Decoded(text);
    if (!data) throw InvalidDefaults("base64 text");
    return std::move(*data);
}

// The library would dump NaN and the infinities as null, which decodedDouble refuses.
json encodedDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

double decodedDouble(const json& value) {
    // Takes an integer too, so 1 written by hand in a "double" entry reads as 1.0.
    if (value.is_number()) return value.get<double>();
    if (value == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (value == "inf") return std::numeric_limits<double>::infinity();
    if (value == "-inf") return -std::numeric_limits<double>::infinity();
    throw InvalidDefaults("double");
}

// A dictionary also converts implicitly to DefaultsValue, so without this declaration the call for
// nested dictionaries could pick the overload below and recurse without end.
json encoded(const DefaultsDictionary& values);

json encoded(const DefaultsValue& value) {
    return std::visit(
        [](const auto& held) -> json {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, bool>) {
                return {{"type", "bool"}, {"value", held}};
            } else if constexpr (std::is_same_v<Held, std::int64_t>) {
                return {{"type", "integer"}, {"value", held}};
            } else if constexpr (std::is_same_v<Held, double>) {
                return {{"type", "double"}, {"value", encodedDouble(held)}};
            } else if constexpr (std::is_same_v<Held, std::string>) {
                return {{"type", "string"}, {"value", held}};
            } else if constexpr (std::is_same_v<Held, DefaultsData>) {
                return {{"type", "data"}, {"value", base64Encoded(std::span<const std::uint8_t>(held))}};
            } else if constexpr (std::is_same_v<Held, std::vector<std::string>>) {
                return {{"type", "stringArray"}, {"value", held}};
            } else {
                return {{"type", "dictionary"}, {"value", encoded(held)}};
            }
        },
        static_cast<const DefaultsValueStorage&>(value));
}

json encoded(const DefaultsDictionary& values) {
    auto object = json::object();
    for (const auto& [key, value] : values)
        object[key] = encoded(value);
    return object;
}

// Returns the reference it was given, so the check can sit right before get<>() or a loop. On a
// wrong type get<>() would throw the library's own exception, which decodeDefaultsJson does not
// catch.
const json& expect(const json& value, bool matches) {
    if (!matches) throw InvalidDefaults("value does not match its type");
    return value;
}

// Deep enough for any real settings; a deeper file is refused as malformed instead of recursing
// until the stack runs out, which would end every start before the file could be moved aside.
constexpr int maximumDictionaryDepth = 64;

DefaultsDictionary decodedDictionary(const json& object, int depth);

DefaultsValue decoded(const json& entry, int depth) {
    // The size check refuses an entry with an extra member, which the next write would otherwise
    // drop.
    if (!entry.is_object() || entry.size() != 2 || !entry.contains("type") || !entry.contains("value")) {
        throw InvalidDefaults("entry shape");
    }
    const auto& type = entry.at("type");
    const auto& value = entry.at("value");
    if (type == "bool") return expect(value, value.is_boolean()).get<bool>();
    if (type == "integer") {
        // The parser holds non-negative integers as unsigned, so the upper end needs its own
        // check: 9223372036854775807 passes, while 9223372036854775808 would turn negative and is
        // refused.
        const bool fits =
            value.is_number_integer() &&
            (!value.is_number_unsigned() ||
             value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
        return expect(value, fits).get<std::int64_t>();
    }
    if (type == "double") return decodedDouble(value);
    if (type == "string") return expect(value, value.is_string()).get<std::string>();
    if (type == "data") return decodedData(expect(value, value.is_string()).get<std::string>());
    if (type == "stringArray") {
        std::vector<std::string> strings;
        for (const auto& element : expect(value, value.is_array())) {
            strings.push_back(expect(element, element.is_string()).get<std::string>());
        }
        return strings;
    }
    if (type == "dictionary") return decodedDictionary(value, depth + 1);
    throw InvalidDefaults("unknown type");
}

DefaultsDictionary decodedDictionary(const json& object, int depth) {
    // The root has depth 0 and each nested dictionary adds one, so depth 64 is still read and 65
    // is refused.
    if (depth > maximumDictionaryDepth) throw InvalidDefaults("dictionaries nested too deeply");
    DefaultsDictionary values;
    for (const auto& [key, entry] : expect(object, object.is_object()).items())
        values.emplace(key, decoded(entry, depth));
    return values;
}

} // namespace

std::string encodeDefaultsJson(const DefaultsDictionary& values) {
    // Without the replace handler, dump() throws on a string that is not valid UTF-8.
    return encoded(values).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<DefaultsDictionary> decodeDefaultsJson(std::string_view text) {
    // With exceptions turned off, bad syntax gives a discarded value instead.
    const auto document = json::parse(text, nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    try {
        return decodedDictionary(document, 0);
    } catch (const InvalidDefaults&) {
        return std::nullopt;
    }
}

} // namespace platform
