/*
 * Connects the catalogue client to the catalogue file in the app group container. Both live
 * operations look the folder up on every call, so no path or open store is kept between them.
 * Counting reads the store directly, while adding runs the importer and condenses its summary into
 * three totals.
 */
#include "core/recognition/RecognitionCatalogClient.h"

#include "core/database/TrackDatabase.h"
#include "platform/catalogimport/CatalogImporter.h"
#include "platform/dependencies/Unimplemented.h"
#include "platform/matching/CatalogStore.h"

#include <stdexcept>
#include <utility>

namespace orvell {

RecognitionCatalogClient RecognitionCatalogClientKey::liveValue() {
    return {
        .itemCount = []() -> std::int64_t {
            const auto folder = TrackDatabase::appGroupContainer();
            if (!folder) return 0;
            return platform::CatalogStore::count(*folder / platform::CatalogStore::fileName);
        },
        .addFolder =
            [](const std::filesystem::path& music, RecognitionCatalogClient::Progress progress,
               std::stop_token stop) {
                const auto folder = TrackDatabase::appGroupContainer();
                if (!folder) throw std::runtime_error("There is no data folder to keep the catalogue in.");
                // The call blocks until the import ends, so the callback can hold `progress` by
                // reference. An empty `progress` would throw std::bad_function_call at the first
                // step.
                const auto summary = platform::importIntoCatalog(
                    *folder / platform::CatalogStore::fileName, {music}, {},
                    [&progress](const platform::CatalogImportProgress& step) {
                        progress(step.done, step.total);
                    },
                    std::move(stop));
                // Missing files are counted as skipped: 2 skipped and 1 missing are reported as 3.
                return RecognitionCatalogClient::AddedFolder{summary.added.size(), summary.updated.size(),
                                                             summary.skipped.size() + summary.missing.size()};
            },
    };
}

RecognitionCatalogClient RecognitionCatalogClientKey::testValue() {
    return {.itemCount = platform::unimplemented<std::int64_t()>("RecognitionCatalogClient.itemCount"),
            .addFolder = platform::unimplemented<RecognitionCatalogClient::AddedFolder(
                const std::filesystem::path&, RecognitionCatalogClient::Progress, std::stop_token)>(
                "RecognitionCatalogClient.addFolder")};
}

} // namespace orvell
