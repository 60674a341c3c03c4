/*
 * Stores header fields in a flat vector, so order and repeated names survive, and each lookup is a
 * linear scan that ignores case.
 */
#include "platform/http/HttpHeaders.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {
bool namesEqual(std::string_view a, std::string_view b) {
    // The parameters are unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<HttpHeader> headers) : fields_(headers) {}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    std::optional<std::string> result;
    for (const auto& field : fields_) {
        if (!namesEqual(field.name, name)) continue;
        // Tests for an earlier match, not for text, so an empty first field still yields ", x"
        // when "x" follows.
        if (result) {
            *result += ", ";
            *result += field.value;
        } else {
            result = field.value;
        }
    }
    return result;
}

void HttpHeaders::add(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

void HttpHeaders::set(std::string name, std::string value) {
    const auto first =
        std::ranges::find_if(fields_, [&](const auto& field) { return namesEqual(field.name, name); });
    if (first == fields_.end()) {
        add(std::move(name), std::move(value));
        return;
    }
    // The index outlives the erasure, which invalidates iterators, and stays right because no
    // match precedes it.
    const auto position = first - fields_.begin();
    std::erase_if(fields_, [&](const auto& field) { return namesEqual(field.name, name); });
    fields_.insert(fields_.begin() + position, {std::move(name), std::move(value)});
}

} // namespace platform
