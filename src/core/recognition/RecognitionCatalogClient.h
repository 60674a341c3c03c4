#pragma once

#include <cstdint>
#include <functional>

namespace orvell {

// The recognition catalogue as the listening loop sees it: recognition finds only songs that are in
// it, so an empty one is worth telling the user about.
struct RecognitionCatalogClient {
    // The number of recordings; throws when the catalogue cannot be read. Callable from any thread.
    std::function<std::int64_t()> itemCount;
};

// Live: the catalogue file in the application's data folder (none without a data folder). Test:
// itemCount reports "RecognitionCatalogClient.itemCount" and throws.
struct RecognitionCatalogClientKey {
    using Value = RecognitionCatalogClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
