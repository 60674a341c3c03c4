#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/ListenSource.h"
#include "core/recognition/shazamlibrary/ShazamLibraryItem.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace orvell {

// Turns Shazam library entries into history: each entry becomes a listen imported from the
// library, of the track with its Shazam key (made when missing), queued for the channel instances
// that take imported listens; the track of an entry the user marked as favourite is liked. Entries imported
// before are skipped, so a library can be imported again and again, also by two runs at once.
class ShazamLibraryImporter {
public:
    struct ImportSummary {
        int totalSeen = 0;
        int tracksAdded = 0;
        int listensAdded = 0;
        int skippedDuplicates = 0;
        int failedItems = 0;

        friend bool operator==(const ImportSummary&, const ImportSummary&) = default;
    };

    // Entries stored in one transaction. Small enough that a listen being saved meanwhile waits
    // only briefly for the history, large enough that a library of hundreds of thousands of
    // entries is not held up by a commit for each.
    static constexpr std::size_t batchSize = 256;

    // Called for each entry, once its batch is stored, with the number of entries handled and
    // their total.
    using Progress = std::function<void(int processed, int total)>;
    // The channel instances that listens from `source` go to; may throw.
    using RoutedInstanceIDsProvider = std::function<std::vector<ChannelInstanceID>(ListenSource source)>;

    // `database` must outlive the importer; `errorHandler` takes the entries that fail to store.
    ShazamLibraryImporter(platform::DatabaseQueue& database, platform::UUIDGenerator uuid,
                          RoutedInstanceIDsProvider routedInstanceIDsProvider,
                          std::shared_ptr<plintha::ErrorHandler> errorHandler);

    // Stores the entries in order, in batches of batchSize, each entry under a savepoint of its
    // own; between batches other users of the history get their turn. An entry that fails to
    // store leaves nothing, is logged, reported and counted, and the run goes on. Throws
    // platform::CancellationError when `stop` is requested before an entry (the entries stored
    // so far stay), and the error of reading the imported entries or of the routing, before any
    // entry is touched.
    ImportSummary runImport(const std::vector<ShazamLibraryItem>& items, const Progress& progress,
                            std::stop_token stop = {}) const;

    // The Shazam key that the entry's track is stored under: the entry's own, or for an entry
    // without one "ov-synthetic:" + title + NUL + artist + NUL + the creation time in seconds
    // since 2001 with six decimals.
    static std::string trackKey(const ShazamLibraryItem& item);

private:
    enum class IngestOutcome { insertedNewTrack, appendedListen, skipped };
    // An entry's outcome, or why it could not be stored.
    using ItemResult = std::variant<IngestOutcome, std::exception_ptr>;

    // Entries [begin, end) in one transaction; fewer results than entries when `stop` came first.
    // Throws when the transaction itself fails (its lock, its commit).
    std::vector<ItemResult> storeBatch(const std::vector<ShazamLibraryItem>& items, std::size_t begin,
                                       std::size_t end, const std::unordered_set<std::string>& known,
                                       const std::vector<ChannelInstanceID>& routedInstanceIDs,
                                       const std::stop_token& stop) const;
    IngestOutcome ingest(platform::Database& database, const ShazamLibraryItem& item,
                         const std::vector<ChannelInstanceID>& routedInstanceIDs) const;

    platform::DatabaseQueue* database_;
    platform::UUIDGenerator uuid_;
    RoutedInstanceIDsProvider routedInstanceIDsProvider_;
    std::shared_ptr<plintha::ErrorHandler> errorHandler_;
};

} // namespace orvell
