#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>

namespace orvell {

// The recognition catalogue as the listening loop sees it: recognition finds only songs that are in
// it, so an empty one is worth telling the user about.
struct RecognitionCatalogClient {
    // What adding a folder did.
    struct AddedFolder {
        std::size_t added = 0;
        std::size_t updated = 0;
        std::size_t skipped = 0;
        friend bool operator==(const AddedFolder&, const AddedFolder&) = default;
    };
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    // The number of recordings; throws when the catalogue cannot be read. Callable from any thread.
    std::function<std::int64_t()> itemCount;
    // Adds the music files under `folder` as the catalogue tool does (unchanged files skipped,
    // changed ones replaced), calling `progress` after each file; throws when the catalogue cannot
    // be written. Blocks; callable from any thread; the stop token ends it between files.
    std::function<AddedFolder(const std::filesystem::path& folder, Progress progress, std::stop_token stop)>
        addFolder;
};

// Live: the catalogue file in the application's data folder (none without a data folder: 0 items,
// and adding fails). Test: each operation reports "RecognitionCatalogClient.<operation>" and throws.
struct RecognitionCatalogClientKey {
    using Value = RecognitionCatalogClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
