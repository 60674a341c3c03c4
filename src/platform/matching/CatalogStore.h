#pragma once

#include "platform/database/DatabaseQueue.h"
#include "platform/matching/CatalogIndex.h"
#include "platform/matching/CatalogItem.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The audio file an item was made from, as it was when it was fingerprinted: a file with the same
// path, size and modification time need not be read again.
struct CatalogSource {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    // Nanoseconds of the file system's clock.
    std::int64_t modified = 0;

    friend bool operator==(const CatalogSource&, const CatalogSource&) = default;
};

// The song catalogue: an SQLite file holding each reference recording's details and its raw
// fingerprint (a blob of little-endian 32-bit sub-fingerprints) and landmarks (a blob of
// little-endian 32-bit hash and anchor frame pairs; NULL for items stored before landmarks were). Every
// change raises the file's revision, so readers can tell when to reload. Methods throw CatalogError.
class CatalogStore {
public:
    static constexpr std::string_view fileName = "catalog.sqlite";

    // Opens the file for changes, creating it and its folder when missing.
    explicit CatalogStore(const std::filesystem::path& path);

    void add(const CatalogItem& item, std::span<const std::uint32_t> fingerprint,
             const std::optional<CatalogSource>& source = std::nullopt,
             std::span<const Landmark> landmarks = {});
    // Puts a new recording of an item in place of the one stored under its identifier, keeping the
    // item's place in the catalogue; throws itemNotFound when there is none.
    void replace(const CatalogItem& item, std::span<const std::uint32_t> fingerprint,
                 const std::optional<CatalogSource>& source = std::nullopt,
                 std::span<const Landmark> landmarks = {});
    void remove(std::string_view identifier);
    // In the order they were added.
    std::vector<CatalogItem> items();
    // What is known of each item made from a file, by the file's path.
    struct KnownSource {
        std::string identifier;
        CatalogSource source;
        // Stored without landmarks or with ones made otherwise than an import makes them now; the
        // file is read again for them.
        bool landmarksOutdated = false;

        friend bool operator==(const KnownSource&, const KnownSource&) = default;
    };
    std::map<std::filesystem::path, KnownSource> sources();

    // The revision and every entry of the file, read in one go; an absent file is an empty
    // catalogue at revision 0. Never creates or changes the file.
    struct Contents {
        std::int64_t revision = 0;
        std::vector<CatalogEntry> entries;
    };
    static Contents read(const std::filesystem::path& path);
    // The revision and every item, read in one go without their fingerprints and landmarks, which
    // make up nearly all of the file.
    struct Listing {
        std::int64_t revision = 0;
        std::vector<CatalogItem> items;
    };
    static Listing list(const std::filesystem::path& path);
    static std::int64_t revision(const std::filesystem::path& path);
    // The item with `identifier`, without its fingerprint; none in an absent file.
    static std::optional<CatalogItem> item(const std::filesystem::path& path, std::string_view identifier);
    // The number of items; an absent file holds none.
    static std::int64_t count(const std::filesystem::path& path);

private:
    void write(const CatalogItem& item, std::span<const std::uint32_t> fingerprint,
               const std::optional<CatalogSource>& source, std::span<const Landmark> landmarks,
               bool replacing);

    std::filesystem::path path_;
    DatabaseQueue queue_;
};

} // namespace platform
