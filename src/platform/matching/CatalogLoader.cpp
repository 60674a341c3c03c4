#include "platform/matching/CatalogLoader.h"

#include "platform/matching/CatalogError.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/MatchingError.h"

#include <system_error>
#include <utility>

namespace platform {

CatalogLoader::CatalogLoader(std::filesystem::path path)
    : CatalogLoader(std::move(path), [this](std::function<void(std::stop_token)> check) {
          // Assigning stops the check before and waits for it, which reads a few megabytes at most
          // once stopped.
          checking_ = std::jthread(std::move(check));
      }) {}

CatalogLoader::CatalogLoader(std::filesystem::path path, CheckRunner runCheck)
    : path_(std::move(path)), runCheck_(std::move(runCheck)) {}

std::shared_ptr<const CatalogIndex> CatalogLoader::load() {
    std::lock_guard lock(mutex_);
    try {
        if (index_ && damaged_ && *damaged_) {
            index_ = build();
            return index_;
        }
        if (index_ && revision_ == CatalogStore::revision(path_)) return index_;
        index_ = openOrBuild();
        return index_;
    } catch (const CatalogError&) {
        throw MatchingError(MatchingErrorCode::catalogInvalid);
    }
}

std::shared_ptr<const CatalogIndex> CatalogLoader::openOrBuild() {
    auto listing = CatalogStore::list(path_);
    revision_ = listing.revision;
    damaged_.reset();
    if (listing.items.empty()) return std::make_shared<const CatalogIndex>(std::vector<CatalogEntry>{});
    if (auto opening = CatalogIndexFile::open(CatalogIndexFile::pathFor(path_), listing.revision,
                                              std::move(listing.items));
        opening.index)
        return used(std::move(opening));
    return build();
}

std::shared_ptr<const CatalogIndex> CatalogLoader::build() {
    const auto indexFile = CatalogIndexFile::pathFor(path_);
    auto contents = CatalogStore::read(path_);
    revision_ = contents.revision;
    damaged_.reset();
    auto built = std::make_shared<const CatalogIndex>(std::move(contents.entries));
    try {
        CatalogIndexFile::write(indexFile, *built, contents.revision);
    } catch (const std::system_error&) {
        // A folder that cannot be written to: the index is used from memory and built again next time.
        return built;
    }
    // Mapped, its pages are the file's, which the system can take back; built, they are the process's.
    auto opening = CatalogIndexFile::open(indexFile, contents.revision, built->items());
    return opening.index ? used(std::move(opening)) : built;
}

std::shared_ptr<const CatalogIndex> CatalogLoader::used(CatalogIndexFile::Opening opening) {
    damaged_ = std::make_shared<std::atomic<bool>>(false);
    runCheck_([check = std::move(opening.check), damaged = damaged_](std::stop_token stop) {
        const auto refusal = check(std::move(stop));
        if (refusal && *refusal != CatalogIndexFile::Refusal::none) *damaged = true;
    });
    return std::move(opening.index);
}

} // namespace platform
