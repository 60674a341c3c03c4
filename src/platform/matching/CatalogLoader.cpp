#include "platform/matching/CatalogLoader.h"

#include "platform/matching/CatalogError.h"
#include "platform/matching/CatalogIndexFile.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/MatchingError.h"

#include <system_error>
#include <utility>

namespace platform {

CatalogLoader::CatalogLoader(std::filesystem::path path) : path_(std::move(path)) {}

std::shared_ptr<const CatalogIndex> CatalogLoader::load() {
    std::lock_guard lock(mutex_);
    try {
        if (index_ && revision_ == CatalogStore::revision(path_)) return index_;
        index_ = openOrBuild();
        return index_;
    } catch (const CatalogError&) {
        throw MatchingError(MatchingErrorCode::catalogInvalid);
    }
}

std::shared_ptr<const CatalogIndex> CatalogLoader::openOrBuild() {
    const auto indexFile = CatalogIndexFile::pathFor(path_);
    auto listing = CatalogStore::list(path_);
    revision_ = listing.revision;
    if (listing.items.empty()) return std::make_shared<const CatalogIndex>(std::vector<CatalogEntry>{});
    if (auto opening = CatalogIndexFile::open(indexFile, listing.revision, std::move(listing.items));
        opening.index)
        return opening.index;

    auto contents = CatalogStore::read(path_);
    revision_ = contents.revision;
    auto built = std::make_shared<const CatalogIndex>(std::move(contents.entries));
    try {
        CatalogIndexFile::write(indexFile, *built, contents.revision);
    } catch (const std::system_error&) {
        // A folder that cannot be written to: the index is used from memory and built again next time.
        return built;
    }
    // Mapped, its pages are the file's, which the system can take back; built, they are the process's.
    auto opening = CatalogIndexFile::open(indexFile, contents.revision, built->items());
    return opening.index ? opening.index : built;
}

} // namespace platform
