/*
 * Builds the catalogue store's path inside the app group container and asks CatalogArtwork for the
 * folder that goes with it; without a container, answers nullopt.
 */
#include "apps/orvell/CatalogArtworkFolder.h"

#include "core/database/TrackDatabase.h"
#include "platform/matching/CatalogArtwork.h"
#include "platform/matching/CatalogStore.h"

namespace orvell {

std::optional<std::filesystem::path> catalogArtworkFolder() {
    const auto container = TrackDatabase::appGroupContainer();
    if (!container) return std::nullopt;
    return platform::CatalogArtwork::folder(*container / platform::CatalogStore::fileName);
}

} // namespace orvell
