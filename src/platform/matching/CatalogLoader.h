#pragma once

#include "platform/matching/CatalogIndex.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

// Opens the catalogue file's index, and reuses it for as long as the file's revision stays the
// same, so each recognition attempt costs one small query. The index is mapped from the index file
// beside the catalogue (see CatalogIndexFile); when that is missing, damaged or made from another
// revision, it is built from the catalogue and written there again. Thread-safe.
class CatalogLoader {
public:
    explicit CatalogLoader(std::filesystem::path path);

    // Throws MatchingError (catalogInvalid) when the file cannot be read. A missing file is an
    // empty catalogue.
    std::shared_ptr<const CatalogIndex> load();

private:
    std::shared_ptr<const CatalogIndex> openOrBuild();

    std::filesystem::path path_;
    std::mutex mutex_;
    std::optional<std::int64_t> revision_;
    std::shared_ptr<const CatalogIndex> index_;
};

} // namespace platform
