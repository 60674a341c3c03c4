/*
 * Checks the search for a SongRec history, the snapshots taken from it and the switch from a
 * fallback reader to a history that appears later. Each test builds a temporary home, writes CSV
 * files into it and calls the library with in-memory settings. The fallback readers are small
 * lambdas, so a test can count their reads or make them fail. Time runs on a test clock, which the
 * tests advance only after the background task is known to be asleep on it.
 */
#include "core/recognition/shazamlibrary/SongRecLibrary.h"

#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"
#include "core/recognition/shazamlibrary/SnapshotFolder.h"
#include "core/recognition/shazamlibrary/testing/SongRecTestHome.h"
#include "platform/concurrency/TestClock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace orvell {
namespace {

using testing::SongRecTestHome;
using ReadError = ShazamLibrarySQLiteReader::ReadError;

constexpr std::string_view header = "song_name,album,track_key,release_year,genre,recognition_date\n";

// The row has a fixed track key and date, so the same text can serve as a history and as the
// favourites that mark its song as liked.
std::string history(std::string_view title) {
    return std::string(header) +
           testing::csvLine({"Artist - " + std::string(title), "", "1", "", "", "Thu Dec 17 15:10:11 2026"});
}

// An item without a title yields an empty string, which keeps the result as long as the snapshot.
std::vector<std::string> titles(const ShazamLibrarySnapshot& snapshot) {
    std::vector<std::string> result;
    for (const auto& item : snapshot.items)
        result.push_back(item.title.value_or(""));
    return result;
}

// Looks at the direct entries only and recognises a leftover by its name prefix, so other files in
// the folder don't matter.
bool snapshotFolderLeftIn(const std::filesystem::path& folder) {
    return std::ranges::any_of(std::filesystem::directory_iterator(folder), [](const auto& entry) {
        return entry.path().filename().string().starts_with(SnapshotFolder::prefix);
    });
}

class SongRecLibraryTest : public ::testing::Test {
protected:
    // Recording starts before the test body runs, so that warnings logged by a snapshot are
    // caught.
    SongRecLibraryTest() { diagnostics.start(); }

    plintha::ScopedDiagnosticsLog diagnostics;
    std::shared_ptr<platform::UserDefaults> settings = platform::UserDefaults::inMemory();
    platform::TemporaryDirectory temporary{"songrec-snapshots"};
};

// The histories are written from the last candidate to the first, so each new one must take over
// from the one found before.
TEST_F(SongRecLibraryTest, TheFirstFolderHoldingAHistoryInSearchOrderIsUsed) {
    const SongRecTestHome home;
    const auto older = home.path() / ".local/share/SongRec";
    const auto flatpak = home.path() / ".var/app/com.github.marinm.songrec/data/songrec";
    EXPECT_EQ(SongRecLibrary::candidateFolders(),
              (std::vector<std::filesystem::path>{home.songRecFolder(), older, flatpak}));
    EXPECT_EQ(SongRecLibrary::historyFolder(*settings), std::nullopt);

    SongRecTestHome::write(flatpak / "song_history.csv", history("Flatpak"));
    EXPECT_EQ(SongRecLibrary::historyFolder(*settings), flatpak);
    SongRecTestHome::write(older / "song_history.csv", history("Older"));
    EXPECT_EQ(SongRecLibrary::historyFolder(*settings), older);
    // A folder without the history does not count.
    std::filesystem::create_directories(home.songRecFolder());
    EXPECT_EQ(SongRecLibrary::historyFolder(*settings), older);
    SongRecTestHome::write(home.songRecFolder() / "song_history.csv", history("Current"));
    EXPECT_EQ(SongRecLibrary::historyFolder(*settings), home.songRecFolder());

    // This folder doesn't exist, which shows that the setting is taken as it is, even though a
    // candidate holds a history.
    settings->set(SongRecLibrary::folderSettingKey, std::string("/elsewhere/songrec"));
    EXPECT_EQ(SongRecLibrary::historyFolder(*settings), std::filesystem::path("/elsewhere/songrec"));
}

TEST_F(SongRecLibraryTest, WithoutXdgDataHomeTheDefaultDataFolderIsSearched) {
    const SongRecTestHome home(false);

    EXPECT_EQ(SongRecLibrary::candidateFolders().front(), home.path() / ".local/share/songrec");
}

TEST_F(SongRecLibraryTest, SnapshotReadsPrivateCopiesAndLeavesNoneBehind) {
    const SongRecTestHome home;
    // Two rows for the same song: "yesterday" can't be read as a date and is skipped, the other is
    // kept. That gives the one item and the count of 1 in the warning below.
    SongRecTestHome::write(
        home.songRecFolder() / "song_history.csv",
        std::string(header) + "Artist - Song,,1,,,yesterday\n" +
            testing::csvLine({"Artist - Song", "", "1", "", "", "Thu Dec 17 15:10:11 2026"}));
    // The favourites repeat the readable row, which is what makes the item liked.
    SongRecTestHome::write(home.songRecFolder() / "favorites.csv", history("Song"));

    const auto snapshot = SongRecLibrary::snapshot(home.songRecFolder(), std::nullopt, temporary.path());

    ASSERT_EQ(snapshot.items.size(), 1U);
    EXPECT_TRUE(snapshot.items[0].liked);
    EXPECT_FALSE(snapshotFolderLeftIn(temporary.path()));
    EXPECT_TRUE(std::ranges::any_of(diagnostics.entries(), [](const auto& entry) {
        return entry.text.find("Skipped 1 SongRec history row(s) whose recognition date could not be read") !=
               std::string::npos;
    }));
}

TEST_F(SongRecLibraryTest, MissingHistoryIsFileNotFoundWithItsPath) {
    const SongRecTestHome home;

    try {
        SongRecLibrary::snapshot(home.songRecFolder(), std::nullopt, temporary.path());
        FAIL() << "expected fileNotFound";
    } catch (const ReadError& error) {
        EXPECT_EQ(error.errorCase(),
                  ReadError::Case(ReadError::FileNotFound{home.songRecFolder() / "song_history.csv"}));
    }
    // The failure must not leave a temporary folder behind either.
    EXPECT_FALSE(snapshotFolderLeftIn(temporary.path()));
}

TEST_F(SongRecLibraryTest, ReaderTurnsToTheHistoryOnceItAppears) {
    const SongRecTestHome home;
    // Counts the fallback's reads: it is 1 after the first snapshot and must still be 1 after the
    // second, which proves that the fallback was passed over.
    int otherReads = 0;
    const auto reader = SongRecLibrary::readerPreferringHistory(
        settings, {.snapshot =
                       [&](std::optional<std::int64_t>) {
                           ++otherReads;
                           return ShazamLibrarySnapshot{};
                       },
                   .changes = [] { return ShazamLibraryChanges::finished(); }});

    EXPECT_EQ(reader.snapshot(std::nullopt), ShazamLibrarySnapshot{});
    EXPECT_EQ(otherReads, 1);

    // The same reader object is used before and after this write, so the switch can't come from
    // building a new one.
    SongRecTestHome::write(home.songRecFolder() / "song_history.csv", history("Song"));
    EXPECT_EQ(titles(reader.snapshot(std::nullopt)), std::vector<std::string>{"Song"});
    EXPECT_EQ(otherReads, 1);
}

TEST_F(SongRecLibraryTest, ChangesFollowAHistoryThatAppearsAfterTheyBegan) {
    const SongRecTestHome home;
    const auto clock = std::make_shared<platform::TestClock>();
    // The scope must be in place before changes() is called, because the clock is looked up there.
    platform::DependencyScope dependencies(
        [&](platform::DependencyValues& values) { values.set<platform::ClockKey>(clock); });
    // The fallback's changes end at once, so each change seen below comes from the history. It
    // also shows that the merged stream outlives the fallback's.
    const auto reader = SongRecLibrary::readerPreferringHistory(
        settings, {.snapshot = [](std::optional<std::int64_t>) { return ShazamLibrarySnapshot{}; },
                   .changes = [] { return ShazamLibraryChanges::finished(); }});
    auto changes = reader.changes();

    // Waiting for the sleeper comes before each advance; otherwise the clock could move before the
    // task sleeps, and the task would then wait for time that never comes.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(SongRecLibrary::historyLookInterval);
    ASSERT_TRUE(clock->waitForSleepers(1)) << "without a history the folders are looked at again";

    // Written while the task sleeps, so the look after the next interval is the one that finds it.
    SongRecTestHome::write(home.songRecFolder() / "song_history.csv", history("Song"));
    clock->advance(SongRecLibrary::historyLookInterval);
    // The empty stop token can't be triggered, so this waits until a change arrives.
    EXPECT_TRUE(changes.next({})) << "the history's appearance is a change";

    SongRecTestHome::write(home.songRecFolder() / "song_history.csv", history("Song") + "x\n");
    // The sleeper is now the debounce of the file watcher, not the search: the write is reported
    // only once that delay has passed.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(ShazamLibraryReader::changeDebounce);
    EXPECT_TRUE(changes.next({})) << "and so is a later write to it";
    // Cancels both background tasks while the clock and the temporary home still exist.
    changes.finish();
}

// On Linux the store never exists: the user is told where SongRec's history belongs.
TEST_F(SongRecLibraryTest, WithoutHistoryAndStoreTheErrorNamesSongRecsHistory) {
    const SongRecTestHome home;
    // The fallback fails with a path of its own, so the check below can tell a replaced path from
    // one passed through.
    const auto reader = SongRecLibrary::readerPreferringHistory(
        settings, {.snapshot = [](std::optional<std::int64_t>) -> ShazamLibrarySnapshot {
                       throw ReadError(ReadError::FileNotFound{"/nowhere/ShazamLibrary.sqlite"});
                   },
                   .changes = [] { return ShazamLibraryChanges::finished(); }});

    try {
        reader.snapshot(std::nullopt);
        FAIL() << "expected fileNotFound";
    } catch (const ReadError& error) {
        // Taken from the search list instead of written out, so it follows the temporary home. The
        // message is compared too, since it is built around the same path.
        const auto expected = SongRecLibrary::candidateFolders().front() / "song_history.csv";
        EXPECT_EQ(error.errorCase(), ReadError::Case(ReadError::FileNotFound{expected}));
        EXPECT_EQ(std::string(error.what()), "Couldn't find the Shazam library at " + expected.string() +
                                                 ". Recognise a song with SongRec first.");
    }
}

} // namespace
} // namespace orvell
