#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace urlschemerouter {

// Why query items could not be read into a value.
class QueryItemDecodingError : public std::runtime_error {
public:
    enum class Kind {
        // No item has the key.
        keyNotFound,
        // The item is there without a value ("?code").
        valueNotFound,
        // The value does not read as the field's type.
        typeMismatch,
        // The value reads as the type but cannot be used (a rejected non-conforming number).
        dataCorrupted,
    };

    QueryItemDecodingError(Kind kind, std::vector<std::string> codingPath, std::string debugDescription);

    Kind kind() const { return kind_; }
    // The keys from the top down to the failing value.
    const std::vector<std::string>& codingPath() const { return codingPath_; }
    // The key that was not found: the last element of the coding path.
    const std::string& key() const { return codingPath_.back(); }

private:
    Kind kind_;
    std::vector<std::string> codingPath_;
};

} // namespace urlschemerouter
