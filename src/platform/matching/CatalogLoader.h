#pragma once

#include "platform/matching/CatalogIndex.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

// Loads the catalogue file into an index, and reuses the loaded index for as long as the file's
// revision stays the same, so each recognition attempt costs one small query. Thread-safe.
class CatalogLoader {
public:
    explicit CatalogLoader(std::filesystem::path path);

    // Throws MatchingError (catalogInvalid) when the file cannot be read. A missing file is an
    // empty catalogue.
    std::shared_ptr<const CatalogIndex> load();

private:
    std::filesystem::path path_;
    std::mutex mutex_;
    std::optional<std::int64_t> revision_;
    std::shared_ptr<const CatalogIndex> index_;
};

} // namespace platform
