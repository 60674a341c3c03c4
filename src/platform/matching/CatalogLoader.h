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
#include <thread>

namespace platform {

// Opens the catalogue file's index, and reuses it for as long as the file's revision stays the
// same, so each recognition attempt costs one small query. The index is mapped from the index file
// beside the catalogue (see CatalogIndexFile); when that is missing, damaged or made from another
// revision, it is built from the catalogue and written there again. An index file is used as soon
// as its header holds, while its checksum is read on a thread of the loader's own; the first load
// after the checksum is found not to hold builds the index again. Thread-safe.
class CatalogLoader {
public:
    // Starts `check` on another thread and keeps it until the next one starts or the loader ends;
    // a stop requested on it is to end it soon.
    using CheckRunner = std::function<void(std::function<void(std::stop_token)> check)>;

    explicit CatalogLoader(std::filesystem::path path);
    CatalogLoader(std::filesystem::path path, CheckRunner runCheck);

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
    // Declared last, so that it is stopped before the members its check reports to go.
    std::jthread checking_;
};

} // namespace platform
