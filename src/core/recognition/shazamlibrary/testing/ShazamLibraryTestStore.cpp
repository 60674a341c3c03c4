/*
 * Builds the fixtures for tests that read a Shazam library: SQLite store files with a chosen set
 * of columns, and keyed archives such as the genres column holds. The store keeps only its path
 * and column list; the constructor and each later call open their own connection, so nothing stays
 * open between them. The archive builder collects objects in one array and hands out their
 * positions as references, so an object must be added before another can refer to it. Two further
 * helpers install and remove a trigger that makes a history database reject one listen.
 */
#include "core/recognition/shazamlibrary/testing/ShazamLibraryTestStore.h"

#include "platform/database/Database.h"

#include <fmt/format.h>
#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

namespace orvell::testing {

namespace {

platform::Database open(const std::filesystem::path& file) {
    platform::DatabaseConfiguration configuration;
    configuration.foreignKeysEnabled = false;
    return platform::Database(file.string(), configuration);
}

// An empty optional becomes a default-constructed value, so one helper serves the text, number and
// blob columns alike.
platform::DatabaseValue optionalValue(const auto& value) {
    if (!value) return {};
    return platform::DatabaseValue(*value);
}

// The node stays the caller's. libplist allocates the output buffer, which is copied into the blob
// and then released with the function that belongs to the format.
platform::Blob serialize(plist_t node, PlistFormat format) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PlistFormat::binary) {
        plist_to_bin(node, &bytes, &length);
    } else {
        plist_to_xml(node, &bytes, &length);
    }
    if (bytes == nullptr) throw std::runtime_error("plist serialisation failed");
    // The length decides where the data ends, since a binary property list can contain zero bytes.
    platform::Blob blob(bytes, bytes + length);
    if (format == PlistFormat::binary) {
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml_free(bytes);
    }
    return blob;
}

} // namespace

// Must be kept in step with completeItem(): a value changed here needs its counterpart changed
// there. The quarter second in the date is exact in binary, so no rounding disturbs a comparison
// in milliseconds.
ShazamStoreRow completeRow() {
    return {
        .pk = 1,
        .recognitionID = "4B7C1B0E-8D6A-4F6B-9C39-3A3E2F3B1D2C",
        .shazamKey = "1440833098",
        .title = "Teardrop",
        .subtitle = "Massive Attack",
        .albumName = "Mezzanine",
        .isrc = "GBAAA9800018",
        .appleMusicID = "1440833100",
        .appleMusicURL = "https://music.apple.com/album/1440833100",
        .artworkURL = "https://is1-ssl.mzstatic.com/image/teardrop.jpg",
        .date = 721'692'800.25,
        .releaseDate = -86'400'000,
        .genres = archivedStringArray({"Trip-Hop", "Electronic"}),
    };
}

// The creation date follows from the row's: 2001-01-01 is 978,307,200 s after the Unix epoch, and
// adding 721,692,800.25 s gives 1,700,000,000.25 s, or 1,700,000,000,250 ms. Of the two archived
// genres, the item has the first.
ShazamLibraryItem completeItem() {
    using namespace std::chrono_literals;
    return {
        .recognitionID = "4B7C1B0E-8D6A-4F6B-9C39-3A3E2F3B1D2C",
        .shazamID = "1440833098",
        .title = "Teardrop",
        .artist = "Massive Attack",
        .albumTitle = "Mezzanine",
        .isrc = "GBAAA9800018",
        .appleMusicID = "1440833100",
        .appleMusicURL = "https://music.apple.com/album/1440833100",
        .artworkURL = "https://is1-ssl.mzstatic.com/image/teardrop.jpg",
        // 1,000 days before 2001-01-01.
        .firstReleaseDate = "1998-04-07",
        .genre = "Trip-Hop",
        // 721,692,800.25 s after 2001-01-01.
        .creationDate = platform::Date(1'700'000'000'250ms),
    };
}

const std::vector<std::string>& ShazamLibraryTestStore::allColumns() {
    // The names must match those in insert(), which fills a column only when it finds the name in
    // both lists.
    static const std::vector<std::string> columns{
        "Z_PK",          "ZRECOGNITIONID", "ZSHAZAMKEY",  "ZTITLE", "ZSUBTITLE",    "ZALBUMNAME", "ZISRC",
        "ZAPPLEMUSICID", "ZAPPLEMUSICURL", "ZARTWORKURL", "ZDATE",  "ZRELEASEDATE", "ZGENRES"};
    return columns;
}

ShazamLibraryTestStore::ShazamLibraryTestStore(std::filesystem::path file, std::vector<std::string> columns,
                                               bool writeAheadLog)
    : file_(std::move(file)), columns_(std::move(columns)) {
    // The file must not already hold these tables, because the CREATE statements below fail on an
    // existing one.
    auto database = open(file_);
    // SQLite records this mode in the file itself, so the connections opened later by insert() and
    // execute() use it without asking again.
    if (writeAheadLog) database.execute("PRAGMA journal_mode = WAL");
    std::vector<std::string> definitions;
    for (const auto& column : columns_) {
        if (column == "Z_PK") {
            // This type makes the column an alias of the row id, so a second row with the same key
            // is refused.
            definitions.push_back("Z_PK INTEGER PRIMARY KEY");
        } else if (column == "ZDATE" || column == "ZRELEASEDATE") {
            // SQLite gives this type numeric affinity: 721692800.25 stays a floating-point value,
            // while a whole number such as -86400000.0 is stored as an integer. A reader has to
            // accept both.
            definitions.push_back(column + " TIMESTAMP");
        } else if (column == "ZGENRES") {
            definitions.push_back(column + " BLOB");
        } else {
            definitions.push_back(column + " VARCHAR");
        }
    }
    // The last two columns are added whatever the caller chose, and insert() leaves them null. At
    // least one column must be given, or the list would begin with a comma.
    database.execute(fmt::format("CREATE TABLE ZSHTRACKMO ({}, Z_ENT INTEGER, Z_OPT INTEGER)",
                                 fmt::join(definitions, ", ")));
    database.execute("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, "
                     "Z_MAX INTEGER)");
}

// Values for columns this store was created without are dropped silently, so a complete row can be
// put into a reduced store. With only Z_PK and ZTITLE the statement becomes INSERT INTO ZSHTRACKMO
// (Z_PK, ZTITLE) VALUES (?, ?).
void ShazamLibraryTestStore::insert(const ShazamStoreRow& row) const {
    const std::vector<std::pair<std::string, platform::DatabaseValue>> cells{
        {"Z_PK", platform::DatabaseValue(row.pk)},
        {"ZRECOGNITIONID", optionalValue(row.recognitionID)},
        {"ZSHAZAMKEY", optionalValue(row.shazamKey)},
        {"ZTITLE", optionalValue(row.title)},
        {"ZSUBTITLE", optionalValue(row.subtitle)},
        {"ZALBUMNAME", optionalValue(row.albumName)},
        {"ZISRC", optionalValue(row.isrc)},
        {"ZAPPLEMUSICID", optionalValue(row.appleMusicID)},
        {"ZAPPLEMUSICURL", optionalValue(row.appleMusicURL)},
        {"ZARTWORKURL", optionalValue(row.artworkURL)},
        {"ZDATE", optionalValue(row.date)},
        {"ZRELEASEDATE", optionalValue(row.releaseDate)},
        {"ZGENRES", optionalValue(row.genres)},
    };
    std::vector<std::string> names;
    std::vector<std::string> placeholders;
    platform::StatementArguments arguments;
    for (const auto& [name, value] : cells) {
        if (std::find(columns_.begin(), columns_.end(), name) == columns_.end()) continue;
        // Name, placeholder and argument are added together, because the values are bound by
        // position.
        names.push_back(name);
        placeholders.emplace_back("?");
        arguments.push_back(value);
    }
    auto database = open(file_);
    database.execute(fmt::format("INSERT INTO ZSHTRACKMO ({}) VALUES ({})", fmt::join(names, ", "),
                                 fmt::join(placeholders, ", ")),
                     arguments);
}

void ShazamLibraryTestStore::execute(std::string_view sql) const {
    auto database = open(file_);
    database.execute(sql);
}

// Position 0 is taken by the "$null" marker, so the first object added gets reference 1.
KeyedArchiveBuilder::KeyedArchiveBuilder() : objects_(plist_new_array()) {
    plist_array_append_item(static_cast<plist_t>(objects_), plist_new_string("$null"));
}

KeyedArchiveBuilder::~KeyedArchiveBuilder() {
    // Frees the objects as well, since appending gave them to the array.
    plist_free(static_cast<plist_t>(objects_));
}

std::uint64_t KeyedArchiveBuilder::addString(std::string_view text) {
    // The view need not end in a zero byte, so it is copied into a string before it goes to the C
    // function.
    plist_array_append_item(static_cast<plist_t>(objects_), plist_new_string(std::string(text).c_str()));
    // The new object is the last one, so its reference is the size less one.
    return plist_array_get_size(static_cast<plist_t>(objects_)) - 1;
}

std::uint64_t KeyedArchiveBuilder::addInteger(std::uint64_t value) {
    plist_array_append_item(static_cast<plist_t>(objects_), plist_new_uint(value));
    return plist_array_get_size(static_cast<plist_t>(objects_)) - 1;
}

// The class is an object like the others and uses up a reference. The "$classes" list runs from
// the class itself to its ancestor.
std::uint64_t KeyedArchiveBuilder::addClass(std::string_view name) {
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "$classname", plist_new_string(std::string(name).c_str()));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string(std::string(name).c_str()));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(description, "$classes", classes);
    plist_array_append_item(static_cast<plist_t>(objects_), description);
    return plist_array_get_size(static_cast<plist_t>(objects_)) - 1;
}

std::uint64_t KeyedArchiveBuilder::addArray(const std::vector<std::uint64_t>& elements,
                                            std::uint64_t arrayClass) {
    plist_t array = plist_new_dict();
    plist_t references = plist_new_array();
    // The array stores references, not the objects. They aren't checked, so a number that no add
    // returned gives an archive with a dangling reference.
    for (const auto element : elements)
        plist_array_append_item(references, plist_new_uid(element));
    plist_dict_set_item(array, "NS.objects", references);
    plist_dict_set_item(array, "$class", plist_new_uid(arrayClass));
    plist_array_append_item(static_cast<plist_t>(objects_), array);
    return plist_array_get_size(static_cast<plist_t>(objects_)) - 1;
}

platform::Blob KeyedArchiveBuilder::archive(std::uint64_t root, PlistFormat format,
                                            std::string_view archiver) const {
    // Owns the whole tree: what is attached below is freed with it, also when serialising throws.
    const std::unique_ptr<void, decltype(&plist_free)> archive(plist_new_dict(), &plist_free);
    const auto node = static_cast<plist_t>(archive.get());
    plist_dict_set_item(node, "$version", plist_new_uint(100000));
    plist_dict_set_item(node, "$archiver", plist_new_string(std::string(archiver).c_str()));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(root));
    plist_dict_set_item(node, "$top", top);
    // Setting an item hands over its ownership, while the builder still frees its own array. The
    // copy prevents a double free and lets the builder be used again afterwards.
    plist_dict_set_item(node, "$objects", plist_copy(static_cast<plist_t>(objects_)));
    return serialize(node, format);
}

// For {"Trip-Hop", "Electronic"} the strings get references 1 and 2, the class 3 and the array 4,
// which becomes the root.
platform::Blob archivedStringArray(const std::vector<std::string>& strings, PlistFormat format) {
    KeyedArchiveBuilder builder;
    std::vector<std::uint64_t> elements;
    for (const auto& text : strings)
        elements.push_back(builder.addString(text));
    const auto arrayClass = builder.addClass("NSArray");
    return builder.archive(builder.addArray(elements, arrayClass), format);
}

// The array itself is the root, with none of the "$objects" or "$top" entries that a keyed archive
// has.
platform::Blob plainStringArrayPlist(const std::vector<std::string>& strings) {
    const std::unique_ptr<void, decltype(&plist_free)> array(plist_new_array(), &plist_free);
    for (const auto& text : strings)
        plist_array_append_item(static_cast<plist_t>(array.get()), plist_new_string(text.c_str()));
    return serialize(static_cast<plist_t>(array.get()), PlistFormat::binary);
}

// The trigger aborts just the insert whose recognition ID matches; other listens are stored as
// usual. The ID is written into the SQL text because SQLite allows no bound parameters in a
// trigger. The trigger's name is fixed, so only one entry can be refused at a time.
void refuseListenOf(platform::DatabaseQueue& history, std::string_view recognitionID) {
    history.writeWithoutTransaction([&](platform::Database& database) {
        database.execute(
            fmt::format("CREATE TRIGGER refuse_listen BEFORE INSERT ON listens WHEN "
                        "NEW.source_recognition_id = '{}' BEGIN SELECT RAISE(ABORT, 'poisoned entry'); END",
                        recognitionID));
    });
}

// Needs an earlier refuseListenOf() on the same database, as dropping a trigger that doesn't exist
// is an error.
void acceptAllListens(platform::DatabaseQueue& history) {
    history.writeWithoutTransaction(
        [](platform::Database& database) { database.execute("DROP TRIGGER refuse_listen"); });
}

} // namespace orvell::testing
