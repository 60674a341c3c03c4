/*
 * Decides on each load, under one mutex, whether to hand back the current index, map the index
 * file or rebuild from the catalogue. Every mapped index passes through used(), which starts a
 * background check; that check reports through a shared flag which the next load reads. Catalogue
 * errors leave load() as MatchingError.
 */
#include "platform/matching/CatalogLoader.h"

#include "platform/matching/CatalogError.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/MatchingError.h"

#include <system_error>
#include <thread>
#include <utility>

namespace platform {

CatalogLoader::CatalogLoader(std::filesystem::path path)
    : CatalogLoader(std::move(path), [](std::function<void()> check) {
          // The check owns what it reads and where it reports, so it may outlive the loader.
          std::thread(std::move(check)).detach();
      }) {}

CatalogLoader::CatalogLoader(std::filesystem::path path, CheckRunner runCheck)
    : path_(std::move(path)), runCheck_(std::move(runCheck)) {}

CatalogLoader::~CatalogLoader() {
    checkStop_.request_stop();
}

std::shared_ptr<const CatalogIndex> CatalogLoader::load() {
    std::lock_guard lock(mutex_);
    try {
        // Goes straight to build(), because the damaged file may still match the revision and
        // openOrBuild() would map it again.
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
    // The listing's items are moved away here, so build() reads the catalogue afresh if the file
    // is refused.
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
    // If the file just written cannot be opened, the index in memory serves instead.
    return opening.index ? used(std::move(opening)) : built;
}

std::shared_ptr<const CatalogIndex> CatalogLoader::used(CatalogIndexFile::Opening opening) {
    // A new flag for each opening keeps a late check of an earlier file from marking this one
    // damaged.
    damaged_ = std::make_shared<std::atomic<bool>>(false);
    checkStop_.request_stop();
    // A stop request cannot be withdrawn, so the next check needs a fresh source.
    checkStop_ = {};
    runCheck_([check = std::move(opening.check), damaged = damaged_, stop = checkStop_.get_token()] {
        const auto refusal = check(stop);
        if (refusal && *refusal != CatalogIndexFile::Refusal::none) *damaged = true;
    });
    return std::move(opening.index);
}

} // namespace platform
