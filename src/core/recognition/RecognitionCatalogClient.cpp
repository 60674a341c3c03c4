#include "core/recognition/RecognitionCatalogClient.h"

#include "core/database/TrackDatabase.h"
#include "platform/dependencies/Unimplemented.h"
#include "platform/matching/CatalogStore.h"

namespace orvell {

RecognitionCatalogClient RecognitionCatalogClientKey::liveValue() {
    return {.itemCount = []() -> std::int64_t {
        const auto folder = TrackDatabase::appGroupContainer();
        if (!folder) return 0;
        return platform::CatalogStore::count(*folder / platform::CatalogStore::fileName);
    }};
}

RecognitionCatalogClient RecognitionCatalogClientKey::testValue() {
    return {.itemCount = platform::unimplemented<std::int64_t()>("RecognitionCatalogClient.itemCount")};
}

} // namespace orvell
