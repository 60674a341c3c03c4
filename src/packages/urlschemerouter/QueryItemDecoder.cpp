/*
 * Turns the text of query items into typed values. The constructor applies the key strategy once,
 * so every later lookup compares plain names. The decode templates fetch an item through find,
 * then convert picks the matching reader here. Dates are read as doubles first, so the strategy
 * for non-conforming floats reaches them too. Each failure is thrown as a QueryItemDecodingError
 * whose path holds just the requested key.
 */
#include "packages/urlschemerouter/QueryItemDecoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace urlschemerouter {

namespace {

// "track_id" → "trackId"; leading and trailing underscores are kept.
std::string camelCased(std::string_view name) {
    // A name made up only of underscores has no first letter and is returned as it is.
    const auto first = name.find_first_not_of('_');
    if (first == std::string_view::npos) return std::string(name);
    const auto last = name.find_last_not_of('_');
    std::string result(name.substr(0, first));
    bool upperNext = false;
    for (std::size_t index = first; index <= last; ++index) {
        const char c = name[index];
        if (c == '_') {
            // The flag is set, not counted, so a run of underscores acts as one: "_private__key"
            // becomes "_privateKey".
            upperNext = true;
        } else if (upperNext) {
            result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            upperNext = false;
        } else {
            result += c;
        }
    }
    result += name.substr(last + 1);
    return result;
}

// Succeeds only when the whole text is consumed: "42x", "", " 42" and "+42" give nothing, as does
// a number too large for the type. from_chars ignores the locale, so the decimal separator is "."
// everywhere.
template <class Number>
std::optional<Number> parseNumber(const std::string& text) {
    Number value{};
    const auto* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end) return std::nullopt;
    return value;
}

} // namespace

QueryItemDecoder::QueryItemDecoder(QueryItems items, DecodingStrategies strategies)
    : items_(std::move(items)), strategies_(std::move(strategies)) {
    // Renaming can make names meet: "track_id" and "trackId" both end up as "trackId", and the
    // earlier item then wins.
    if (strategies_.keys == DecodingStrategies::Keys::convertFromSnakeCase) {
        for (auto& item : items_)
            item.name = camelCased(item.name);
    }
}

// The pointer leads into items_, so it is valid only while this decoder lives.
const QueryItem* QueryItemDecoder::find(std::string_view key) const {
    const auto found =
        std::find_if(items_.begin(), items_.end(), [key](const QueryItem& item) { return item.name == key; });
    return found == items_.end() ? nullptr : &*found;
}

bool QueryItemDecoder::toBool(std::string_view key, const std::string& text) const {
    if (text == "true") return true;
    if (text == "false") return false;
    throw typeMismatch(key, "a Boolean (\"true\" or \"false\")");
}

std::int64_t QueryItemDecoder::toInteger(std::string_view key, const std::string& text) const {
    if (const auto value = parseNumber<std::int64_t>(text)) return *value;
    throw typeMismatch(key, "a whole number");
}

double QueryItemDecoder::toDouble(std::string_view key, const std::string& text) const {
    // These texts are compared before parsing because from_chars itself reads "inf" and "nan"; a
    // configured "inf" would otherwise be refused by the finite check below.
    if (const auto& texts = strategies_.nonConformingFloats) {
        if (text == texts->positiveInfinity) return HUGE_VAL;
        if (text == texts->negativeInfinity) return -HUGE_VAL;
        if (text == texts->nan) return std::nan("");
    }
    const auto value = parseNumber<double>(text);
    if (!value) throw typeMismatch(key, "a number");
    // Reached by "inf" or "nan" when no configured text matched. "1e999" overflows in parsing and
    // is a type mismatch instead.
    if (!std::isfinite(*value)) {
        throw QueryItemDecodingError(QueryItemDecodingError::Kind::dataCorrupted, {std::string(key)},
                                     "The number \"" + text + "\" has no decimal value.");
    }
    return *value;
}

platform::Date QueryItemDecoder::toDate(std::string_view key, const std::string& text) const {
    const double number = toDouble(key, text);
    double secondsSince1970 = number;
    switch (strategies_.dates) {
    case DecodingStrategies::Dates::deferredToDate:
        // For example 721692800 + 978307200 = 1700000000 seconds since 1970.
        secondsSince1970 = number + static_cast<double>(referenceDateSince1970.count());
        break;
    case DecodingStrategies::Dates::secondsSince1970:
        break;
    case DecodingStrategies::Dates::millisecondsSince1970:
        secondsSince1970 = number / 1000;
        break;
    }
    // Converting a double outside the range of the date's tick count is undefined, so such a
    // date (or an infinite or NaN one the strategies let through) is refused before it is made.
    using Ticks = platform::Date::duration;
    const double ticks =
        secondsSince1970 * static_cast<double>(Ticks::period::den) / static_cast<double>(Ticks::period::num);
    // With a 64-bit tick count this is 2^63, which a double holds exactly; the largest count, 2^63
    // - 1, would be rounded up to it. Hence the lower bound is inclusive and the upper one is not.
    const double tickLimit = std::ldexp(1.0, std::numeric_limits<Ticks::rep>::digits);
    // Written as a negated range because every comparison with NaN is false, so NaN is refused
    // here as well.
    if (!(ticks >= -tickLimit && ticks < tickLimit)) {
        throw QueryItemDecodingError(QueryItemDecodingError::Kind::dataCorrupted, {std::string(key)},
                                     "The number \"" + text + "\" is not a date in range.");
    }
    // The cast drops any fraction of a tick, rounding toward zero.
    return platform::Date(Ticks(static_cast<Ticks::rep>(ticks)));
}

QueryItemDecodingError QueryItemDecoder::keyNotFound(std::string_view key) {
    return {QueryItemDecodingError::Kind::keyNotFound,
            {std::string(key)},
            "No value associated with key \"" + std::string(key) + "\"."};
}

QueryItemDecodingError QueryItemDecoder::valueNotFound(std::string_view key) {
    return {QueryItemDecodingError::Kind::valueNotFound,
            {std::string(key)},
            "The item \"" + std::string(key) + "\" has no value."};
}

QueryItemDecodingError QueryItemDecoder::typeMismatch(std::string_view key, std::string_view expected) {
    return {QueryItemDecodingError::Kind::typeMismatch,
            {std::string(key)},
            "Expected " + std::string(expected) + " for \"" + std::string(key) + "\"."};
}

} // namespace urlschemerouter
