/*
 * Keeps song items with their fingerprints and landmarks in one SQLite table and uses the
 * database's user_version as a revision counter. Changes go through a CatalogStore object, whose
 * constructor makes the folder and brings the schema up to date before any other statement runs.
 * Adding and replacing meet in write, which changes the row and bumps the revision in one write
 * block. The static readers open a read-only connection per call and do not migrate, so they must
 * cope with an absent file, a missing table or an older set of columns.
 */
#include "platform/matching/CatalogStore.h"

#include "platform/database/Migrator.h"
#include "platform/matching/CatalogError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <system_error>

namespace platform {

namespace {

// Builds the migrator once, on the first call. The first step creates the table and the later ones
// alter it, so their order matters. A file that has already taken a step does not run it again, so
// a new column belongs in a further step at the end, not in an existing one.
const Migrator& catalogMigrator() {
    static const Migrator migrator = [] {
        Migrator result;
        result.registerMigration("createCatalogItems", [](Database& db) {
            db.execute("CREATE TABLE catalog_items ("
                       "identifier TEXT PRIMARY KEY NOT NULL, "
                       "title TEXT NOT NULL, "
                       "artist TEXT NOT NULL, "
                       "isrc TEXT, "
                       "genres TEXT NOT NULL DEFAULT '[]', "
                       "artwork_url TEXT, "
                       "apple_music_id TEXT, "
                       "apple_music_url TEXT, "
                       "album_title TEXT, "
                       "release_date TEXT, "
                       "duration REAL, "
                       "fingerprint BLOB NOT NULL)");
        });
        // Items added from a music folder remember their file, so adding the folder again skips
        // what has not changed. Items added before keep NULL and are never matched to a file.
        result.registerMigration("addCatalogItemSources", [](Database& db) {
            db.execute("ALTER TABLE catalog_items ADD COLUMN source_path TEXT");
            db.execute("ALTER TABLE catalog_items ADD COLUMN source_size INTEGER");
            db.execute("ALTER TABLE catalog_items ADD COLUMN source_modified INTEGER");
            // SQLite treats NULLs as distinct in a unique index, so many items can be without a
            // file while no two can claim the same path.
            db.execute("CREATE UNIQUE INDEX catalog_items_source_path ON catalog_items (source_path)");
        });
        // Items stored before keep NULL until their file is imported again.
        result.registerMigration("addCatalogItemLandmarks", [](Database& db) {
            db.execute("ALTER TABLE catalog_items ADD COLUMN landmarks BLOB");
        });
        // The targets each peak was paired with when the landmarks were made. Items stored before
        // keep NULL: their landmarks are sparser than a file imported now gives, and serve until
        // the file is imported again.
        result.registerMigration("addCatalogItemLandmarkTargets", [](Database& db) {
            db.execute("ALTER TABLE catalog_items ADD COLUMN landmark_targets INTEGER");
        });
        // How the stored landmarks were made. Items stored before keep NULL and their files are read
        // again: at sample rates that are no multiple of 11,025 Hz their frames drifted from the
        // analysis grid's times by about a tenth of a percent, a quarter of a second three minutes
        // into a recording, which parted them from the fingerprint's times.
        result.registerMigration("addCatalogItemLandmarkFormat", [](Database& db) {
            db.execute("ALTER TABLE catalog_items ADD COLUMN landmark_format INTEGER");
        });
        return result;
    }();
    return migrator;
}

// The INSERT in write binds its first eleven values in this order, while decodeItem looks columns
// up by name. The two large blobs are left out so that listing items need not load them.
constexpr std::string_view itemColumns =
    "identifier, title, artist, isrc, genres, artwork_url, apple_music_id, "
    "apple_music_url, album_title, release_date, duration";

// Writes each value as four bytes, lowest first, whatever the byte order of the machine:
// 0x12345678 becomes 78 56 34 12.
Blob encodeFingerprint(std::span<const std::uint32_t> fingerprint) {
    Blob bytes;
    bytes.reserve(fingerprint.size() * 4);
    for (const auto value : fingerprint)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return bytes;
}

// Inverse of encodeFingerprint: the bytes 01 00 00 00 02 00 00 00 give {1, 2}. The division
// ignores up to three trailing bytes, and an empty blob gives an empty list.
std::vector<std::uint32_t> decodeFingerprint(const Blob& bytes) {
    std::vector<std::uint32_t> fingerprint(bytes.size() / 4);
    // The vector starts zeroed, so each byte can be OR-ed into place. The cast comes before the
    // shift because a byte of 0x80 or more, promoted to a signed int, would not fit once shifted
    // by 24.
    for (std::size_t index = 0; index < fingerprint.size(); ++index)
        for (int byte = 0; byte < 4; ++byte)
            fingerprint[index] |= static_cast<std::uint32_t>(bytes[index * 4 + byte]) << (8 * byte);
    return fingerprint;
}

// An empty list is stored as an empty value: NULL means the landmarks were never made.
Blob encodeLandmarks(std::span<const Landmark> landmarks) {
    // Flattens each landmark to its hash followed by its time, eight bytes in the blob, so that
    // the fingerprint encoding serves for both.
    std::vector<std::uint32_t> values;
    values.reserve(2 * landmarks.size());
    for (const auto& landmark : landmarks)
        values.insert(values.end(), {landmark.hash, landmark.time});
    return encodeFingerprint(values);
}

// NULL and an empty blob both give an empty list here, so callers cannot tell them apart;
// sources() asks the database about NULL instead.
std::vector<Landmark> decodeLandmarks(const std::optional<Blob>& bytes) {
    if (!bytes) return {};
    const auto values = decodeFingerprint(*bytes);
    std::vector<Landmark> landmarks(values.size() / 2);
    // Values 0 and 1 make the first landmark, 2 and 3 the second, and an odd last value is
    // dropped. The mask keeps the lowest hashBits bits, so a hash read from a file stays in range
    // whatever the blob holds.
    for (std::size_t index = 0; index < landmarks.size(); ++index)
        landmarks[index] = {values[2 * index] & ((1U << LandmarkFingerprinter::hashBits) - 1),
                            values[2 * index + 1]};
    return landmarks;
}

// Needs a row with every column of itemColumns. Genres are stored as a JSON array of strings;
// other text throws a JSON exception, which readOnly turns into unreadable.
CatalogItem decodeItem(const Row& row) {
    return CatalogItem{
        .identifier = row.get<std::string>("identifier"),
        .title = row.get<std::string>("title"),
        .artist = row.get<std::string>("artist"),
        .details =
            MediaItemDetails{
                .isrc = row.get<std::optional<std::string>>("isrc"),
                .genres =
                    nlohmann::json::parse(row.get<std::string>("genres")).get<std::vector<std::string>>(),
                .artworkURL = row.get<std::optional<std::string>>("artwork_url"),
                .appleMusicID = row.get<std::optional<std::string>>("apple_music_id"),
                .appleMusicURL = row.get<std::optional<std::string>>("apple_music_url"),
                .albumTitle = row.get<std::optional<std::string>>("album_title"),
                .releaseDate = row.get<std::optional<std::string>>("release_date"),
                .duration = row.get<std::optional<double>>("duration"),
            },
    };
}

// Ordering by rowid gives the order of insertion, since a text primary key leaves SQLite's own
// rowid in place.
std::vector<CatalogItem> readItems(Database& db) {
    std::vector<CatalogItem> items;
    for (const auto& row :
         db.fetchAll("SELECT " + std::string(itemColumns) + " FROM catalog_items ORDER BY rowid"))
        items.push_back(decodeItem(row));
    return items;
}

void bumpRevision(Database& db) {
    const auto revision = db.fetchScalar<std::int64_t>("PRAGMA user_version");
    db.execute("PRAGMA user_version = " + std::to_string(revision + 1));
}

// Makes the folder first, since SQLite creates a missing file but not a missing directory.
// Migrating before the queue is handed over lets the store's own methods name the newest columns
// without checking for them.
DatabaseQueue openForWriting(const std::filesystem::path& path) {
    try {
        std::filesystem::create_directories(path.parent_path());
        DatabaseQueue queue(path);
        catalogMigrator().migrate(queue);
        return queue;
    } catch (const std::filesystem::filesystem_error&) {
        throw CatalogError(CatalogErrorCode::cannotOpen, path.string());
    } catch (const DatabaseError&) {
        throw CatalogError(CatalogErrorCode::cannotOpen, path.string());
    }
}

// The connection lasts for this one call, so body has to return values that own their data, not
// references into the database. JSON errors are caught too because decodeItem parses genres while
// body runs.
template <typename Body>
auto readOnly(const std::filesystem::path& path, Body&& body) {
    try {
        DatabaseConfiguration configuration;
        configuration.readOnly = true;
        DatabaseQueue queue(path, configuration);
        return queue.read(body);
    } catch (const DatabaseError&) {
        throw CatalogError(CatalogErrorCode::unreadable, path.string());
    } catch (const nlohmann::json::exception&) {
        throw CatalogError(CatalogErrorCode::unreadable, path.string());
    }
}

} // namespace

CatalogStore::CatalogStore(const std::filesystem::path& path) : path_(path), queue_(openForWriting(path)) {}

void CatalogStore::add(const CatalogItem& item, std::span<const std::uint32_t> fingerprint,
                       const std::optional<CatalogSource>& source, std::span<const Landmark> landmarks) {
    write(item, fingerprint, source, landmarks, false);
}

// Overwrites the source and landmarks as well, so leaving out the source clears the stored path,
// size and time.
void CatalogStore::replace(const CatalogItem& item, std::span<const std::uint32_t> fingerprint,
                           const std::optional<CatalogSource>& source, std::span<const Landmark> landmarks) {
    write(item, fingerprint, source, landmarks, true);
}

// The replacing flag decides which state is an error: an identifier already present when adding,
// or one that is absent when replacing.
void CatalogStore::write(const CatalogItem& item, std::span<const std::uint32_t> fingerprint,
                         const std::optional<CatalogSource>& source, std::span<const Landmark> landmarks,
                         bool replacing) {
    const auto& details = item.details;
    std::optional<std::string> sourcePath;
    std::optional<std::int64_t> sourceSize;
    std::optional<std::int64_t> sourceModified;
    // The three source columns are set together or stay NULL together, which lets sources() read
    // size and time as plain integers once the path is known to be there.
    if (source) {
        sourcePath = source->path.string();
        // SQLite integers are signed 64-bit, so the unsigned size is stored as signed and cast
        // back in sources().
        sourceSize = static_cast<std::int64_t>(source->size);
        sourceModified = source->modified;
    }
    try {
        queue_.write([&](Database& db) {
            // Checked in the same block as the statement that follows, and before it, so the
            // caller gets a precise error instead of a failed constraint. The CatalogError passes
            // the handler below, which translates DatabaseError.
            const bool exists =
                db.fetchOne("SELECT 1 FROM catalog_items WHERE identifier = ?", item.identifier).has_value();
            if (exists && !replacing)
                throw CatalogError(CatalogErrorCode::duplicateIdentifier, item.identifier);
            if (!exists && replacing) throw CatalogError(CatalogErrorCode::itemNotFound, item.identifier);
            const auto json = nlohmann::json(details.genres).dump();
            const auto blob = encodeFingerprint(fingerprint);
            const auto landmarksBlob = encodeLandmarks(landmarks);
            // Stored beside the landmarks so that a later change of referenceFormat makes
            // sources() report this item as outdated.
            const auto format = LandmarkFingerprinter::referenceFormat;
            if (replacing) {
                // An update, not a delete and insert, because the row must keep its rowid and with
                // it its place in the listing. The sixteen values follow the SET list, and the
                // identifier comes last for the WHERE clause.
                db.execute(
                    "UPDATE catalog_items SET title = ?, artist = ?, isrc = ?, genres = ?, artwork_url = ?, "
                    "apple_music_id = ?, apple_music_url = ?, album_title = ?, release_date = ?, "
                    "duration = ?, fingerprint = ?, source_path = ?, source_size = ?, "
                    "source_modified = ?, landmarks = ?, landmark_format = ? WHERE identifier = ?",
                    item.title, item.artist, details.isrc, json, details.artworkURL, details.appleMusicID,
                    details.appleMusicURL, details.albumTitle, details.releaseDate, details.duration, blob,
                    sourcePath, sourceSize, sourceModified, landmarksBlob, format, item.identifier);
            } else {
                // Seventeen placeholders: eleven for itemColumns and six for the columns named
                // here. A new column needs its name, its placeholder and its value at the same
                // position.
                db.execute("INSERT INTO catalog_items (" + std::string(itemColumns) +
                               ", fingerprint, source_path, source_size, source_modified, landmarks, "
                               "landmark_format) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           item.identifier, item.title, item.artist, details.isrc, json, details.artworkURL,
                           details.appleMusicID, details.appleMusicURL, details.albumTitle,
                           details.releaseDate, details.duration, blob, sourcePath, sourceSize,
                           sourceModified, landmarksBlob, format);
            }
            bumpRevision(db);
        });
    } catch (const DatabaseError&) {
        throw CatalogError(CatalogErrorCode::cannotOpen, path_.string());
    }
}

void CatalogStore::remove(std::string_view identifier) {
    try {
        queue_.write([&](Database& db) {
            db.execute("DELETE FROM catalog_items WHERE identifier = ?", std::string(identifier));
            // The count refers to the DELETE just run, so it has to be read before another
            // statement changes rows. Throwing here skips the bump.
            if (db.changesCount() == 0) throw CatalogError(CatalogErrorCode::itemNotFound, identifier);
            bumpRevision(db);
        });
    } catch (const DatabaseError&) {
        throw CatalogError(CatalogErrorCode::cannotOpen, path_.string());
    }
}

std::vector<CatalogItem> CatalogStore::items() {
    return queue_.read(readItems);
}

std::map<std::filesystem::path, CatalogStore::KnownSource> CatalogStore::sources() {
    return queue_.read([](Database& db) {
        std::map<std::filesystem::path, KnownSource> sources;
        // IS NOT compares NULL like a value, so an item with no format counts as outdated, where
        // <> would yield NULL. If the reference format were 2, a stored 2 would give 0, and a
        // stored 1 or NULL would give 1.
        for (const auto& row :
             db.fetchAll("SELECT identifier, source_path, source_size, source_modified, "
                         "landmarks IS NULL OR landmark_format IS NOT ? AS outdated_landmarks "
                         "FROM catalog_items WHERE source_path IS NOT NULL",
                         LandmarkFingerprinter::referenceFormat)) {
            const std::filesystem::path file = row.get<std::string>("source_path");
            // The unique index on source_path keeps one entry from overwriting another here.
            sources[file] = {row.get<std::string>("identifier"),
                             CatalogSource{file,
                                           static_cast<std::uintmax_t>(row.get<std::int64_t>("source_size")),
                                           row.get<std::int64_t>("source_modified")},
                             row.get<std::int64_t>("outdated_landmarks") != 0};
        }
        return sources;
    });
}

CatalogStore::Contents CatalogStore::read(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return {};
    return readOnly(path, [](Database& db) {
        Contents contents;
        // Read in the same block as the rows, so that the revision describes the entries returned
        // with it.
        contents.revision = db.fetchScalar<std::int64_t>("PRAGMA user_version");
        // A database without the table still reports its revision, with no entries.
        if (!db.tableExists("catalog_items")) return contents;
        // A file last written before landmarks were stored has no such column until it is opened
        // for changes.
        const auto columns = db.columns("catalog_items");
        const bool hasLandmarks =
            std::ranges::any_of(columns, [](const ColumnInfo& column) { return column.name == "landmarks"; });
        // A NULL under the same column name takes the place of the missing column, so the decoding
        // below serves both kinds of file.
        for (const auto& row : db.fetchAll("SELECT " + std::string(itemColumns) + ", fingerprint" +
                                           (hasLandmarks ? ", landmarks" : ", NULL AS landmarks") +
                                           " FROM catalog_items ORDER BY rowid"))
            contents.entries.push_back({decodeItem(row), decodeFingerprint(row.get<Blob>("fingerprint")),
                                        decodeLandmarks(row.get<std::optional<Blob>>("landmarks"))});
        return contents;
    });
}

CatalogStore::Listing CatalogStore::list(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return {};
    return readOnly(path, [](Database& db) {
        Listing listing;
        listing.revision = db.fetchScalar<std::int64_t>("PRAGMA user_version");
        if (db.tableExists("catalog_items")) listing.items = readItems(db);
        return listing;
    });
}

// Fetches a single number, so a caller can compare it with the last one it saw and load the
// entries only when they differ.
std::int64_t CatalogStore::revision(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return 0;
    return readOnly(path, [](Database& db) { return db.fetchScalar<std::int64_t>("PRAGMA user_version"); });
}

std::optional<CatalogItem> CatalogStore::item(const std::filesystem::path& path,
                                              std::string_view identifier) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    // The return type is spelled out because the body returns both nullopt and an item, from which
    // the compiler could not deduce one type.
    return readOnly(path, [&](Database& db) -> std::optional<CatalogItem> {
        if (!db.tableExists("catalog_items")) return std::nullopt;
        const auto row =
            db.fetchOne("SELECT " + std::string(itemColumns) + " FROM catalog_items WHERE identifier = ?",
                        std::string(identifier));
        if (!row) return std::nullopt;
        return decodeItem(*row);
    });
}

std::int64_t CatalogStore::count(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return 0;
    return readOnly(path, [](Database& db) -> std::int64_t {
        if (!db.tableExists("catalog_items")) return 0;
        return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM catalog_items");
    });
}

} // namespace platform
