#pragma once

#include "platform/matching/CatalogItem.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

// Why a file was not added.
enum class CatalogImportSkip {
    // In the catalogue already with the same size and modification time.
    unchanged,
    // No title or no artist in its tags, and none given.
    missingTags,
    // The path does not exist or cannot be read.
    unreadable,
    // Not audio, or audio that cannot be decoded.
    undecodable,
    // Too short to ever be matched.
    tooShort,
    // No sound above silence.
    silent,
    // Known in the catalogue under another identifier than the one given.
    otherIdentifier,
};

struct CatalogImportOptions {
    // Fill in or override what the files' tags say; an identifier only makes sense for one file.
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    MediaItemDetails details;
    // Files fingerprinted side by side; 0 means one per core.
    unsigned jobs = 0;

    friend bool operator==(const CatalogImportOptions&, const CatalogImportOptions&) = default;
};

struct CatalogImportProgress {
    std::size_t done = 0;
    std::size_t total = 0;
    std::chrono::steady_clock::duration elapsed{};
};

struct CatalogImportSummary {
    struct Skipped {
        std::filesystem::path file;
        CatalogImportSkip reason;
        // The English detail of the reason, when there is one (a decoder's message).
        std::string detail;
    };
    // In the order of the files.
    std::vector<CatalogItem> added;
    std::vector<CatalogItem> updated;
    std::vector<Skipped> skipped;
    // Paths named by the caller that do not exist: the caller asked for something impossible.
    std::vector<std::filesystem::path> missing;
};

// Adds audio files to the catalogue file at `catalog`: each path is a file, or a folder whose audio
// files (by their extension; hidden ones left out) are taken recursively. A file already in the
// catalogue with the same path, size and modification time is skipped, unless it was stored before
// the catalogue kept landmarks; a changed one is replaced under its identifier. Title, artist, album, date,
// ISRC, genres, duration and the embedded cover come from the tags, the options overriding them; the cover is
// kept in the catalogue's artwork folder (see CatalogArtwork). Files are decoded and fingerprinted on all
// cores and written to the catalogue as each is done; `progress` is called after each file, from one thread
// at a time. A stop request ends the run after the files under way; what is done stays. Throws CatalogError
// when the catalogue cannot be opened.
CatalogImportSummary importIntoCatalog(const std::filesystem::path& catalog,
                                       const std::vector<std::filesystem::path>& paths,
                                       const CatalogImportOptions& options = {},
                                       const std::function<void(const CatalogImportProgress&)>& progress = {},
                                       std::stop_token stop = {});

// A tag's release date as precise as it is: "2016", "2016-03" and "2016-03-01" are kept as they
// are, "2016-03-01T12:00:00" gives its day; anything that is not such a date gives none.
std::optional<std::string> releaseDateFromTag(const std::string& date);

} // namespace platform
