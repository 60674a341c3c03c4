#pragma once

#include "core/recognition/shazamlibrary/ShazamLibraryItem.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvell {

// The entries read from the Shazam library in one go.
struct ShazamLibrarySnapshot {
    // In ascending order of the store's primary key.
    std::vector<ShazamLibraryItem> items{};
    // The largest primary key among all rows read, also rows that gave no item (those without a
    // date); nothing when no row was read. Readers that only want newer rows pass it back.
    std::optional<std::int64_t> maxPK{};

    friend bool operator==(const ShazamLibrarySnapshot&, const ShazamLibrarySnapshot&) = default;
};

} // namespace orvell
