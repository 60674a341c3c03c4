#pragma once

#include "core/recognition/shazamlibrary/ShazamLibraryReader.h"
#include "platform/defaults/UserDefaults.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace orvell {

// SongRec's recognition history, the Shazam library of a Linux desktop: "song_history.csv" with
// "favorites.csv" beside it (see SongRecHistory for their contents). SongRec rewrites the files
// whole, so they are read from private copies and watched through their folder.
struct SongRecLibrary {
    static constexpr std::string_view historyFileName = "song_history.csv";
    static constexpr std::string_view favouritesFileName = "favorites.csv";
    // The folder holding the history, when the user keeps it somewhere else than SongRec does.
    static constexpr std::string_view folderSettingKey = "songRecFolder";

    // Where SongRec keeps its history, in the order to look: its folder in $XDG_DATA_HOME
    // (~/.local/share), the folder of versions before, and that of the Flatpak.
    static std::vector<std::filesystem::path> candidateFolders();

    // The folder of the setting when it is set, else the first candidate that holds a history;
    // nothing when there is none.
    static std::optional<std::filesystem::path> historyFolder(const platform::UserDefaults& settings);

    // Copies the history (and the favourites when there are some) of `folder` into a private
    // folder under `temporaryFolder`, reads the copies and removes them again. Throws
    // ShazamLibrarySQLiteReader::ReadError (fileNotFound without a history, readFailed when it has
    // rows but lacks a needed column) and std::filesystem::filesystem_error when the copies
    // cannot be made.
    static ShazamLibrarySnapshot snapshot(const std::filesystem::path& folder,
                                          std::optional<std::int64_t> since,
                                          const std::filesystem::path& temporaryFolder);

    // Over the history in `folder`: snapshots as above in the system's temporary folder, and
    // changes of the history and the favourites.
    static ShazamLibraryReader reader(std::filesystem::path folder);

    // How often the folders are looked at for a history while there is none.
    static constexpr std::chrono::seconds historyLookInterval{10};

    // SongRec's history wherever historyFolder() finds it at each call, else `otherwise`: a
    // history that appears later is read from then on. While there is none, the changes are
    // those of `otherwise`, and one more comes when a history appears (looked for on the clock
    // dependency every historyLookInterval); from then on the history's changes follow.
    static ShazamLibraryReader readerPreferringHistory(std::shared_ptr<platform::UserDefaults> settings,
                                                       ShazamLibraryReader otherwise);
};

} // namespace orvell
