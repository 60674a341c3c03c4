#include "core/recognition/shazamlibrary/SongRecLibrary.h"

#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"
#include "core/recognition/shazamlibrary/SnapshotFolder.h"
#include "core/recognition/shazamlibrary/SongRecHistory.h"
#include "plintha/diagnosing/Log.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "SongRecLibrary";

using ReadError = ShazamLibrarySQLiteReader::ReadError;

std::optional<std::filesystem::path> environmentFolder(const char* name) {
    const char* value = std::getenv(name);
    // Relative values are invalid by the XDG base directory rules and are ignored.
    if (value == nullptr || !std::filesystem::path(value).is_absolute()) return std::nullopt;
    return std::filesystem::path(value);
}

bool holdsHistory(const std::filesystem::path& folder) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(folder / SongRecLibrary::historyFileName, ignored);
}

// Copies `file` into `folder` and reads the copy; empty when there is no such file.
std::string privateCopy(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return {};
    const auto copy = folder / file.filename();
    std::filesystem::copy_file(file, copy);
    std::ifstream stream(copy, std::ios::binary);
    if (!stream) {
        throw ReadError(ReadError::ReadFailed{fmt::format("cannot open the copy of {}", file.string())});
    }
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

} // namespace

std::vector<std::filesystem::path> SongRecLibrary::candidateFolders() {
    const auto home = environmentFolder("HOME");
    const auto dataHome = environmentFolder("XDG_DATA_HOME");
    std::vector<std::filesystem::path> folders;
    if (dataHome) {
        folders.push_back(*dataHome / "songrec");
    } else if (home) {
        folders.push_back(*home / ".local" / "share" / "songrec");
    }
    if (home) {
        folders.push_back(*home / ".local" / "share" / "SongRec");
        folders.push_back(*home / ".var" / "app" / "com.github.marinm.songrec" / "data" / "songrec");
    }
    return folders;
}

std::optional<std::filesystem::path> SongRecLibrary::historyFolder(const platform::UserDefaults& settings) {
    if (auto folder = settings.stringValue(folderSettingKey); folder && !folder->empty()) {
        return std::filesystem::path(*folder);
    }
    for (auto& folder : candidateFolders()) {
        if (holdsHistory(folder)) return std::move(folder);
    }
    return std::nullopt;
}

ShazamLibrarySnapshot SongRecLibrary::snapshot(const std::filesystem::path& folder,
                                               std::optional<std::int64_t> since,
                                               const std::filesystem::path& temporaryFolder) {
    const auto historyFile = folder / historyFileName;
    if (!holdsHistory(folder)) throw ReadError(ReadError::FileNotFound{historyFile});
    std::string history;
    std::string favourites;
    {
        const SnapshotFolder copies(temporaryFolder);
        history = privateCopy(historyFile, copies.path());
        favourites = privateCopy(folder / favouritesFileName, copies.path());
    }
    const SongRecDateParser dates;
    const auto parsed = SongRecHistory::parse(history, favourites, dates);
    if (parsed.unreadableRows() > 0) {
        plintha::logWarning(category, fmt::format("Skipped {} SongRec history row(s) whose recognition date "
                                                  "could not be read",
                                                  parsed.unreadableRows()));
    }
    return parsed.snapshot(since);
}

ShazamLibraryReader SongRecLibrary::reader(std::filesystem::path folder) {
    return {
        .snapshot =
            [folder](std::optional<std::int64_t> since) {
                return snapshot(folder, since, std::filesystem::temp_directory_path());
            },
        .changes =
            [folder] {
                return makeChangeStream({folder / historyFileName, folder / favouritesFileName},
                                        ShazamLibraryReader::changeDebounce);
            },
    };
}

ShazamLibraryReader SongRecLibrary::readerPreferringHistory(std::shared_ptr<platform::UserDefaults> settings,
                                                            ShazamLibraryReader otherwise) {
    const auto current = [settings, otherwise] {
        const auto folder = historyFolder(*settings);
        return folder ? reader(*folder) : otherwise;
    };
    return {
        .snapshot =
            [settings, otherwise](std::optional<std::int64_t> since) {
                if (const auto folder = historyFolder(*settings)) return reader(*folder).snapshot(since);
                try {
                    return otherwise.snapshot(since);
                } catch (const ShazamLibrarySQLiteReader::ReadError& error) {
                    // With neither, the user is told where SongRec keeps its history, which is
                    // where a Linux desktop's Shazam library is.
                    if (!std::holds_alternative<ShazamLibrarySQLiteReader::ReadError::FileNotFound>(
                            error.errorCase()))
                        throw;
                    throw ShazamLibrarySQLiteReader::ReadError(
                        ShazamLibrarySQLiteReader::ReadError::FileNotFound{candidateFolders().front() /
                                                                           std::string(historyFileName)});
                }
            },
        .changes = [current] { return current().changes(); },
    };
}

} // namespace orvell
