#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

// Header fields in the order they were added or received. Names compare without regard to case,
// as HTTP defines them.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<HttpHeader> headers);

    // The field's value; several fields of one name read as one comma-separated list, which HTTP
    // makes equivalent.
    std::optional<std::string> value(std::string_view name) const;

    // Appends a field, keeping any of the same name.
    void add(std::string name, std::string value);
    // Replaces every field of that name with one, at the place of the first.
    void set(std::string name, std::string value);

    const std::vector<HttpHeader>& fields() const { return fields_; }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }
    bool empty() const { return fields_.empty(); }
    std::size_t size() const { return fields_.size(); }

    bool operator==(const HttpHeaders&) const = default;

private:
    std::vector<HttpHeader> fields_;
};

} // namespace platform
