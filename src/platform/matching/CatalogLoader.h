#pragma once

#include "platform/matching/CatalogIndex.h"
#include "platform/matching/CatalogIndexFile.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace platform {

// Opens the catalogue file's index, and reuses it for as long as the file's revision stays the
// same, so each recognition attempt costs one small query. The index is mapped from the index file
// beside the catalogue (see CatalogIndexFile); when that is missing, damaged or made from another
// revision, it is built from the catalogue and written there again. An index file is used as soon
// as its header holds, while its checksum is read on another thread; the first load after the
// checksum is found not to hold builds the index again. Thread-safe.
class CatalogLoader {
public:
    // Runs `check` on another thread, which nothing waits for: a check ends soon once the loader
    // starts another or ends.
    using CheckRunner = std::function<void(std::function<void()> check)>;

    explicit CatalogLoader(std::filesystem::path path);
    CatalogLoader(std::filesystem::path path, CheckRunner runCheck);
    ~CatalogLoader();
    CatalogLoader(const CatalogLoader&) = delete;
    CatalogLoader& operator=(const CatalogLoader&) = delete;

    // Throws MatchingError (catalogInvalid) when the file cannot be read. A missing file is an
    // empty catalogue.
    std::shared_ptr<const CatalogIndex> load();

private:
    std::shared_ptr<const CatalogIndex> openOrBuild();
    std::shared_ptr<const CatalogIndex> build();
    std::shared_ptr<const CatalogIndex> used(CatalogIndexFile::Opening opening);

    std::filesystem::path path_;
    CheckRunner runCheck_;
    std::mutex mutex_;
    std::optional<std::int64_t> revision_;
    std::shared_ptr<const CatalogIndex> index_;
    // Set by the check of the index file index_ was mapped from when its checksum does not hold.
    std::shared_ptr<std::atomic<bool>> damaged_;
    std::stop_source checkStop_;
};

} // namespace platform
