/*
 * Turns the track table of a Shazam store into a list of library items plus the highest primary
 * key seen. A snapshot first checks that the store exists, then copies it and hands the copy to
 * the read step, which checks the columns before it runs a query. Cells are read leniently, so odd
 * data costs one field or one entry, while a missing column or a database failure ends the whole
 * read. Such failures become one error type, whose message is built from a localisation key, an
 * English template and a single argument.
 */
#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"

#include "core/recognition/shazamlibrary/KeyedArchive.h"
#include "core/recognition/shazamlibrary/ReferenceDate.h"
#include "core/recognition/shazamlibrary/ShazamLibraryStoreCopy.h"
#include "platform/database/Database.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/l10n/Localized.h"
#include "plintha/urls/URLComponents.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>
#include <utility>

namespace orvell {

using ReadError = ShazamLibrarySQLiteReader::ReadError;

namespace {

// Both views point at string literals, so a Text can be returned and copied freely.
struct Text {
    std::string_view key;
    // "{}" stands for the path, the column list or the error detail.
    std::string_view english;
};

constexpr std::string_view comment =
    "A recoverable failure shown in the History window's Shazam import sheet. The placeholder (a path, "
    "a list of column names or an error detail) stays verbatim. \"Shazam\" is a protected service name.";

// The visitor has one overload for each alternative and no catch-all, so a new error case does not
// compile until it has a text here and an argument below.
Text text(const ReadError::Case& errorCase) {
    struct Texts {
        Text operator()(const ReadError::FileNotFound&) const {
            return {"history.shazamImport.error.libraryNotFound %@",
                    "Couldn't find the Shazam library at {}. Recognise a song with SongRec first."};
        }
        Text operator()(const ReadError::SchemaMismatch&) const {
            return {"history.shazamImport.error.schemaMismatch %@",
                    "The Shazam library schema is missing expected columns ({}). This usually means the library "
                    "was written in a newer format — file a bug if this keeps happening."};
        }
        Text operator()(const ReadError::ReadFailed&) const {
            return {"history.shazamImport.error.readFailed %@", "Reading the Shazam library failed: {}."};
        }
    };
    return std::visit(Texts{}, errorCase);
}

std::string argument(const ReadError::Case& errorCase) {
    struct Arguments {
        std::string operator()(const ReadError::FileNotFound& error) const { return error.location.string(); }
        std::string operator()(const ReadError::SchemaMismatch& error) const {
            // Joins the names for the single placeholder: ZISRC and ZGENRES give "ZISRC, ZGENRES".
            return fmt::format("{}", fmt::join(error.missing, ", "));
        }
        std::string operator()(const ReadError::ReadFailed& error) const { return error.detail; }
    };
    return std::visit(Arguments{}, errorCase);
}

std::string localizedText(const ReadError::Case& errorCase) {
    const auto [key, english] = text(errorCase);
    return platform::localized(key, english, comment, argument(errorCase));
}

constexpr std::string_view allRowsQuery =
    "SELECT Z_PK, ZRECOGNITIONID, ZSHAZAMKEY, ZTITLE, ZSUBTITLE, ZALBUMNAME,\n"
    "       ZISRC, ZAPPLEMUSICID, ZAPPLEMUSICURL, ZARTWORKURL,\n"
    "       ZDATE, ZRELEASEDATE, ZGENRES\n"
    "FROM ZSHTRACKMO ORDER BY Z_PK";
// The bound is strict, so passing the previous maxPK does not return that row again: with keys 1,
// 2 and 5 and a bound of 2, only 5 is read.
constexpr std::string_view newerRowsQuery =
    "SELECT Z_PK, ZRECOGNITIONID, ZSHAZAMKEY, ZTITLE, ZSUBTITLE, ZALBUMNAME,\n"
    "       ZISRC, ZAPPLEMUSICID, ZAPPLEMUSICURL, ZARTWORKURL,\n"
    "       ZDATE, ZRELEASEDATE, ZGENRES\n"
    "FROM ZSHTRACKMO WHERE Z_PK > ? ORDER BY Z_PK";

// Column positions in the queries above.
enum Column {
    // The order must match both SELECT lists, since cells are fetched by position. A new column
    // has to go into both queries, this enum and expectedColumns, or later cells would land in the
    // wrong fields.
    pkColumn,
    recognitionIDColumn,
    shazamKeyColumn,
    titleColumn,
    subtitleColumn,
    albumNameColumn,
    isrcColumn,
    appleMusicIDColumn,
    appleMusicURLColumn,
    artworkURLColumn,
    dateColumn,
    releaseDateColumn,
    genresColumn,
};

// The store is written by another program: a cell of an unexpected type reads as absent rather
// than failing the whole library.
std::optional<std::string> textCell(const platform::Row& row, Column column) {
    const auto& storage = row.value(column).storage();
    if (const auto* value = std::get_if<std::string>(&storage)) return *value;
    return std::nullopt;
}

std::optional<double> numberCell(const platform::Row& row, Column column) {
    const auto& storage = row.value(column).storage();
    if (const auto* value = std::get_if<double>(&storage)) return *value;
    // A whole number may be stored as an integer, so a date of 721692800 counts just like
    // 721692800.0.
    if (const auto* value = std::get_if<std::int64_t>(&storage)) return static_cast<double>(*value);
    return std::nullopt;
}

std::optional<std::string> urlCell(const platform::Row& row, Column column) {
    auto value = textCell(row, column);
    // Only the link is dropped when the text is empty or does not parse; the entry itself stays.
    if (!value || value->empty() || !plintha::URLComponents::parse(*value)) return std::nullopt;
    return value;
}

std::optional<platform::Date> dateCell(const platform::Row& row, Column column) {
    const auto seconds = numberCell(row, column);
    // Absent in two cases: the cell holds no number, or the number gives no date, as with 1e300.
    return seconds ? dateFromReferenceSeconds(*seconds) : std::nullopt;
}

// An entry keeps one genre, the first of the archived array. A cell that is not a blob, an empty
// blob, bytes that do not unarchive and an empty array all give none.
std::optional<std::string> firstGenre(const platform::Row& row) {
    const auto* bytes = std::get_if<platform::Blob>(&row.value(genresColumn).storage());
    if (bytes == nullptr || bytes->empty()) return std::nullopt;
    auto strings = unarchiveStringArray(*bytes);
    if (!strings || strings->empty()) return std::nullopt;
    return std::move(strings->front());
}

// Runs before the query so that a store in another format is reported with its missing column
// names instead of a plain SQL error. Extra columns are ignored.
void checkSchema(platform::Database& database) {
    std::set<std::string> present;
    for (const auto& column : database.columns(ShazamLibrarySQLiteReader::trackTable))
        present.insert(column.name);
    std::vector<std::string> missing;
    // Walking the expected list, not the sorted set, puts the missing names in expected order.
    for (const auto column : ShazamLibrarySQLiteReader::expectedColumns) {
        if (!present.contains(std::string(column))) missing.emplace_back(column);
    }
    if (!missing.empty()) throw ReadError(ReadError::SchemaMismatch{std::move(missing)});
}

// With no rows maxPK stays empty, so a caller that pages by it has to keep its earlier bound.
ShazamLibrarySnapshot fetchSnapshot(platform::Database& database, std::optional<std::int64_t> since) {
    const auto rows = since ? database.fetchAll(newerRowsQuery, *since) : database.fetchAll(allRowsQuery);
    ShazamLibrarySnapshot snapshot;
    for (const auto& row : rows) {
        const auto primaryKey = row.get<std::int64_t>(pkColumn);
        // Updated before the date check, so an undated row is not fetched again: if row 1 has a
        // date and row 2 has none, there is one item and maxPK is 2.
        snapshot.maxPK = snapshot.maxPK ? std::max(*snapshot.maxPK, primaryKey) : primaryKey;
        const auto creation = dateCell(row, dateColumn);
        // Without a date the entry cannot become a listen; its key still counts as read.
        if (!creation) continue;
        const auto release = dateCell(row, releaseDateColumn);
        // The subtitle column supplies the artist. Every field but the creation date may be
        // absent.
        snapshot.items.push_back({
            .recognitionID = textCell(row, recognitionIDColumn),
            .shazamID = textCell(row, shazamKeyColumn),
            .title = textCell(row, titleColumn),
            .artist = textCell(row, subtitleColumn),
            .albumTitle = textCell(row, albumNameColumn),
            .isrc = textCell(row, isrcColumn),
            .appleMusicID = textCell(row, appleMusicIDColumn),
            .appleMusicURL = urlCell(row, appleMusicURLColumn),
            .artworkURL = urlCell(row, artworkURLColumn),
            .firstReleaseDate = release ? std::optional(utcDayString(*release)) : std::nullopt,
            .genre = firstGenre(row),
            .creationDate = *creation,
        });
    }
    return snapshot;
}

} // namespace

// The base class is initialised before case_, so the message is built from errorCase before the
// move empties it. That fixes what() at the locale in force when the error was made.
ReadError::ReadError(Case errorCase)
    : std::runtime_error(localizedText(errorCase)), case_(std::move(errorCase)) {}

std::string_view ReadError::localizationKey() const {
    return text(case_).key;
}

std::string ReadError::englishText() const {
    // The template is picked at run time, hence fmt::runtime. Braces inside the argument, say in a
    // path, are not parsed as placeholders.
    return fmt::format(fmt::runtime(text(case_).english), argument(case_));
}

std::string ReadError::localizedDescription() const {
    return localizedText(case_);
}

ShazamLibrarySnapshot ShazamLibrarySQLiteReader::snapshot(const std::filesystem::path& store,
                                                          std::optional<std::int64_t> since,
                                                          const std::filesystem::path& temporaryFolder) {
    // The error_code overload does not throw; a status that cannot be determined also ends as
    // FileNotFound.
    std::error_code missing;
    if (!std::filesystem::exists(store, missing)) throw ReadError(ReadError::FileNotFound{store});
    // Declared outside the try so that the copy outlives it and its folder is still there during
    // read(). Its destructor then removes the folder, whether read() returns or throws.
    std::optional<ShazamLibraryStoreCopy> copy;
    try {
        copy.emplace(store, temporaryFolder);
    } catch (const platform::DatabaseError& error) {
        // Only database errors are converted here; a filesystem_error from making the folder
        // passes through to the caller.
        throw ReadError(ReadError::ReadFailed{error.what()});
    }
    return read(copy->file(), since);
}

ShazamLibrarySnapshot ShazamLibrarySQLiteReader::read(const std::filesystem::path& databaseFile,
                                                      std::optional<std::int64_t> since) {
    try {
        platform::DatabaseConfiguration configuration;
        configuration.foreignKeysEnabled = false;
        configuration.readOnly = true;
        // Local to the try block, so the queue is destroyed before the caller removes the copied
        // file.
        platform::DatabaseQueue queue(databaseFile, configuration);
        return queue.read([&](platform::Database& database) {
            checkSchema(database);
            return fetchSnapshot(database, since);
        });
    } catch (const ReadError&) {
        // ReadError is itself a std::exception, so without this clause a SchemaMismatch would be
        // caught below and turned into ReadFailed.
        throw;
    } catch (const std::exception& error) {
        throw ReadError(ReadError::ReadFailed{error.what()});
    }
}

} // namespace orvell
