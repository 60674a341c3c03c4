#pragma once

#include "platform/matching/CatalogIndex.h"
#include "platform/matching/CatalogItem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace platform {

// The catalogue's index in a file of its own beside the catalogue (its name plus ".index"), mapped
// read-only at start instead of reading every fingerprint and building the index anew: a large
// catalogue opens in a moment, and its postings stay in the file's pages, which the system reads in
// as lookups touch them and can take back when memory is short.
//
// The file holds a header (a tag, the format's version, the catalogue revision and items it was made
// from, where each array lies, a checksum of the arrays and one of the header) and the index's
// arrays. It is written to a temporary file first and renamed into place, so a reader finds the
// old file or the new one whole, never part of one.
class CatalogIndexFile {
public:
    static constexpr std::string_view suffix = ".index";
    // Changes whenever the arrays an index holds would be laid out or computed otherwise.
    static constexpr std::uint32_t version = 1;

    // Why a file was not used; a loader builds the index again in each case.
    enum class Refusal {
        none,
        missing,
        // Shorter than its header says.
        truncated,
        // Not an index file.
        unknownFormat,
        otherVersion,
        // A checksum differs or the arrays do not fit together.
        damaged,
        // Made from another revision or other items of the catalogue.
        stale,
    };
    // Tells whether the arrays an opened index reads hold the checksum the file's header gives: none
    // when they do, damaged or truncated when not, nothing when `stop` was requested first.
    using Check = std::function<std::optional<Refusal>(std::stop_token stop)>;
    struct Opening {
        std::shared_ptr<const CatalogIndex> index;
        Refusal refusal = Refusal::none;
        // Reads the whole file, so open leaves it to be run on another thread. Until it has, a
        // damaged file gives lookups of no worth, but they never read outside its arrays.
        Check check;
    };

    static std::filesystem::path pathFor(const std::filesystem::path& catalogue);
    static std::filesystem::path temporaryPathFor(const std::filesystem::path& indexFile);

    // Writes `index`, made from the catalogue at `revision`, to `path`. Throws std::system_error.
    static void write(const std::filesystem::path& path, const CatalogIndex& index, std::int64_t revision);
    // The index in the file, when its header is whole, of this version and made from the catalogue
    // at `revision` holding `items`, in that order, and its arrays fit together; the check of their
    // checksum comes with it. A temporary file left by a write that never finished is removed.
    static Opening open(const std::filesystem::path& path, std::int64_t revision,
                        std::vector<CatalogItem> items);
};

} // namespace platform
