#pragma once

#include "core/recognition/shazamlibrary/ShazamLibrarySnapshot.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvell {

// Reads the Shazam library store: never in place and never for writing, but from a private
// snapshot copy that exists only while one read runs.
class ShazamLibrarySQLiteReader {
public:
    // Why the library could not be read. what() is the localised text that the History window's
    // import sheet shows.
    class ReadError : public std::runtime_error {
    public:
        struct FileNotFound {
            std::filesystem::path location;
            friend bool operator==(const FileNotFound&, const FileNotFound&) = default;
        };
        // The expected columns that the store lacks, in expected order.
        struct SchemaMismatch {
            std::vector<std::string> missing;
            friend bool operator==(const SchemaMismatch&, const SchemaMismatch&) = default;
        };
        struct ReadFailed {
            std::string detail;
            friend bool operator==(const ReadFailed&, const ReadFailed&) = default;
        };
        using Case = std::variant<FileNotFound, SchemaMismatch, ReadFailed>;

        explicit ReadError(Case errorCase);

        const Case& errorCase() const { return case_; }
        std::string_view localizationKey() const;
        std::string englishText() const;
        // Built for the current locale each time.
        std::string localizedDescription() const;

        friend bool operator==(const ReadError& a, const ReadError& b) { return a.case_ == b.case_; }

    private:
        Case case_;
    };

    static constexpr std::string_view trackTable = "ZSHTRACKMO";
    static constexpr std::array<std::string_view, 13> expectedColumns{
        "Z_PK",          "ZRECOGNITIONID", "ZSHAZAMKEY",  "ZTITLE", "ZSUBTITLE",    "ZALBUMNAME", "ZISRC",
        "ZAPPLEMUSICID", "ZAPPLEMUSICURL", "ZARTWORKURL", "ZDATE",  "ZRELEASEDATE", "ZGENRES"};

    ShazamLibrarySQLiteReader() = delete;

    // Copies the store at `store` into a private folder under `temporaryFolder`, reads the copy
    // (every row, or only rows whose primary key is above `since`) and removes the folder again.
    // Throws ReadError, or std::filesystem::filesystem_error when the folder cannot be made.
    static ShazamLibrarySnapshot snapshot(const std::filesystem::path& store,
                                          std::optional<std::int64_t> since,
                                          const std::filesystem::path& temporaryFolder);

    // Reads one database file, opened read-only. Throws ReadError.
    static ShazamLibrarySnapshot read(const std::filesystem::path& databaseFile,
                                      std::optional<std::int64_t> since);
};

} // namespace orvell
