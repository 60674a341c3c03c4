#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/StoredDate.h"
#include "platform/foundation/UUID.h"

#include <optional>
#include <string>
#include <variant>

namespace platform {

// Identifiers are stored as a BLOB of their 16 bytes. Their hyphenated text form also reads,
// since rows carried over from older schemas may hold identifiers as text.
template <>
struct DatabaseValueConvertible<UUID> {
    static DatabaseValue toDatabaseValue(const UUID& value) {
        return DatabaseValue(Blob(value.bytes().begin(), value.bytes().end()));
    }
    static std::optional<UUID> fromDatabaseValue(const DatabaseValue& value) {
        if (const auto* blob = std::get_if<Blob>(&value.storage())) return UUID::fromBytes(*blob);
        if (const auto* text = std::get_if<std::string>(&value.storage())) return UUID::parse(*text);
        return std::nullopt;
    }
};

// Dates are stored as UTC text "yyyy-MM-dd HH:mm:ss.SSS" (see StoredDate).
template <>
struct DatabaseValueConvertible<Date> {
    static DatabaseValue toDatabaseValue(Date value) { return DatabaseValue(StoredDate::format(value)); }
    static std::optional<Date> fromDatabaseValue(const DatabaseValue& value) {
        if (const auto* text = std::get_if<std::string>(&value.storage())) return StoredDate::parse(*text);
        return std::nullopt;
    }
};

} // namespace platform
