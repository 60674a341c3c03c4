#include "platform/matching/CatalogLoader.h"

#include "platform/matching/CatalogError.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/MatchingError.h"

#include <utility>

namespace platform {

CatalogLoader::CatalogLoader(std::filesystem::path path) : path_(std::move(path)) {}

std::shared_ptr<const CatalogIndex> CatalogLoader::load() {
    std::lock_guard lock(mutex_);
    try {
        if (index_ && revision_ == CatalogStore::revision(path_)) return index_;
        auto contents = CatalogStore::read(path_);
        index_ = std::make_shared<const CatalogIndex>(std::move(contents.entries));
        revision_ = contents.revision;
        return index_;
    } catch (const CatalogError&) {
        throw MatchingError(MatchingErrorCode::catalogInvalid);
    }
}

} // namespace platform
