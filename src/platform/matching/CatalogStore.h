#pragma once

#include "platform/database/DatabaseQueue.h"
#include "platform/matching/CatalogIndex.h"
#include "platform/matching/CatalogItem.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// The song catalogue: an SQLite file holding each reference recording's details and its raw
// fingerprint (a blob of little-endian 32-bit sub-fingerprints). Every change raises the file's
// revision, so readers can tell when to reload. Methods throw CatalogError.
class CatalogStore {
public:
    static constexpr std::string_view fileName = "catalog.sqlite";

    // Opens the file for changes, creating it and its folder when missing.
    explicit CatalogStore(const std::filesystem::path& path);

    void add(const CatalogItem& item, std::span<const std::uint32_t> fingerprint);
    void remove(std::string_view identifier);
    // In the order they were added.
    std::vector<CatalogItem> items();

    // The revision and every entry of the file, read in one go; an absent file is an empty
    // catalogue at revision 0. Never creates or changes the file.
    struct Contents {
        std::int64_t revision = 0;
        std::vector<CatalogEntry> entries;
    };
    static Contents read(const std::filesystem::path& path);
    static std::int64_t revision(const std::filesystem::path& path);

private:
    std::filesystem::path path_;
    DatabaseQueue queue_;
};

} // namespace platform
