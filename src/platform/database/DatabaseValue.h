#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {

using Blob = std::vector<std::uint8_t>;

// One SQLite value in one of its five storage classes.
class DatabaseValue {
public:
    enum class StorageClass { null, integer, real, text, blob };
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

    DatabaseValue() = default;
    DatabaseValue(std::int64_t value) : storage_(value) {}
    DatabaseValue(double value) : storage_(value) {}
    DatabaseValue(std::string value) : storage_(std::move(value)) {}
    DatabaseValue(Blob value) : storage_(std::move(value)) {}

    static DatabaseValue null() { return {}; }

    StorageClass storageClass() const { return static_cast<StorageClass>(storage_.index()); }
    bool isNull() const { return storageClass() == StorageClass::null; }
    const Storage& storage() const { return storage_; }

    // A short form for error messages and test output, e.g. "NULL", "42", "'text'", "<3 bytes>".
    std::string description() const;

    friend bool operator==(const DatabaseValue&, const DatabaseValue&) = default;

private:
    Storage storage_;
};

} // namespace platform
