#pragma once

#include "core/recognition/shazamlibrary/ShazamLibraryItem.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/database/DatabaseValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell::testing {

// One row of the store's "ZSHTRACKMO" table; times are seconds since 2001-01-01 UTC.
struct ShazamStoreRow {
    std::int64_t pk = 0;
    std::optional<std::string> recognitionID{};
    std::optional<std::string> shazamKey{};
    std::optional<std::string> title{};
    std::optional<std::string> subtitle{};
    std::optional<std::string> albumName{};
    std::optional<std::string> isrc{};
    std::optional<std::string> appleMusicID{};
    std::optional<std::string> appleMusicURL{};
    std::optional<std::string> artworkURL{};
    std::optional<double> date{};
    std::optional<double> releaseDate{};
    std::optional<platform::Blob> genres{};
};

// A row with every column set (Z_PK 1), and the item it reads as.
ShazamStoreRow completeRow();
ShazamLibraryItem completeItem();

// A Shazam library store file as Shazam writes it: the "ZSHTRACKMO" table among Core Data's
// bookkeeping, by default in write-ahead-log mode.
class ShazamLibraryTestStore {
public:
    static const std::vector<std::string>& allColumns();

    // Creates the file with the given columns of "ZSHTRACKMO" (all by default).
    explicit ShazamLibraryTestStore(std::filesystem::path file,
                                    std::vector<std::string> columns = allColumns(),
                                    bool writeAheadLog = true);

    const std::filesystem::path& file() const { return file_; }

    // Each call commits on a connection of its own.
    void insert(const ShazamStoreRow& row) const;
    void execute(std::string_view sql) const;

private:
    std::filesystem::path file_;
    std::vector<std::string> columns_;
};

enum class PlistFormat { binary, xml };

// Builds a keyed archive (NSKeyedArchiver's property list) object by object; each add returns the
// new object's reference.
class KeyedArchiveBuilder {
public:
    KeyedArchiveBuilder();
    ~KeyedArchiveBuilder();
    KeyedArchiveBuilder(const KeyedArchiveBuilder&) = delete;
    KeyedArchiveBuilder& operator=(const KeyedArchiveBuilder&) = delete;

    std::uint64_t addString(std::string_view text);
    std::uint64_t addInteger(std::uint64_t value);
    // A class description: `name` with "NSObject" as its superclass.
    std::uint64_t addClass(std::string_view name);
    // An array object of class `arrayClass` whose elements are the objects `elements`.
    std::uint64_t addArray(const std::vector<std::uint64_t>& elements, std::uint64_t arrayClass);

    platform::Blob archive(std::uint64_t root, PlistFormat format = PlistFormat::binary,
                           std::string_view archiver = "NSKeyedArchiver") const;

private:
    void* objects_;
};

// An NSArray of NSStrings, archived.
platform::Blob archivedStringArray(const std::vector<std::string>& strings,
                                   PlistFormat format = PlistFormat::binary);

// A plain property list (no archive) holding an array of strings.
platform::Blob plainStringArrayPlist(const std::vector<std::string>& strings);

// Makes the history database refuse to store the listen of the entry `recognitionID`, with the
// message "poisoned entry", until acceptAllListens().
void refuseListenOf(platform::DatabaseQueue& history, std::string_view recognitionID);
void acceptAllListens(platform::DatabaseQueue& history);

} // namespace orvell::testing
