#include "core/recognition/shazamlibrary/ShazamLibraryWatchState.h"

#include "platform/testing/TemporaryDirectory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvell {
namespace {

void append(const std::filesystem::path& file, std::string_view text = "page") {
    std::ofstream(file, std::ios::app) << text;
}

// Writes a new file beside `file` and renames it over `file`, as an atomic save does.
void replace(const std::filesystem::path& file) {
    const auto fresh = file.parent_path() / "replacement.tmp";
    append(fresh, "new contents");
    std::filesystem::rename(fresh, file);
}

// The events of file operations are queued by the time the operation returns, so handling the
// pending events right after it sees all of them.
class ShazamLibraryWatchStateTest : public ::testing::Test {
protected:
    ShazamLibraryWatchStateTest() {
        append(store);
        append(wal);
    }

    ShazamLibraryWatchState& armed() {
        for (const auto& file : files)
            initialResults.push_back(state.rearm(file));
        EXPECT_TRUE(state.watchFolder());
        return state;
    }

    // The ticks and replacement acknowledgements that the pending events gave.
    std::pair<int, int> handle() {
        ticks = 0;
        replacements = 0;
        state.handlePendingEvents();
        return {ticks, replacements};
    }

    platform::TemporaryDirectory folder{"shazam-watch"};
    std::filesystem::path store = folder.path() / "ShazamLibrary.sqlite";
    std::filesystem::path wal = folder.path() / "ShazamLibrary.sqlite-wal";
    std::filesystem::path shm = folder.path() / "ShazamLibrary.sqlite-shm";
    std::vector<std::filesystem::path> files{store, wal, shm};
    int ticks = 0;
    int replacements = 0;
    ShazamLibraryWatchState state{files, [this] { ++ticks; }, [this] { ++replacements; }};
    std::vector<RearmResult> initialResults;
};

TEST_F(ShazamLibraryWatchStateTest, ArmsTheFilesThatExist) {
    armed();

    EXPECT_EQ(initialResults, (std::vector<RearmResult>{RearmResult::initialArm, RearmResult::initialArm,
                                                        RearmResult::unchanged}));
    EXPECT_TRUE(state.isWatching());
    EXPECT_EQ(state.rearm(store), RearmResult::unchanged);
    EXPECT_EQ(handle(), std::make_pair(0, 0));
}

TEST_F(ShazamLibraryWatchStateTest, WritesToAWatchedFileTick) {
    armed();

    append(store);
    EXPECT_GE(handle().first, 1);
    append(wal);
    EXPECT_GE(handle().first, 1);
    EXPECT_EQ(handle(), std::make_pair(0, 0));
}

TEST_F(ShazamLibraryWatchStateTest, ReplacedFileIsWatchedAnewAndItsPredecessorIgnored) {
    armed();
    std::ofstream predecessor(store, std::ios::app);

    replace(store);
    const auto [ticks, replacements] = handle();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(replacements, 1);

    predecessor << "written to the file that was replaced" << std::flush;
    EXPECT_EQ(handle(), std::make_pair(0, 0));
    append(store);
    EXPECT_GE(handle().first, 1);
}

TEST_F(ShazamLibraryWatchStateTest, DeletedFileGivesNothingAndCountsAsReplacedWhenItComesBack) {
    armed();

    std::filesystem::remove(store);
    EXPECT_EQ(handle(), std::make_pair(0, 0));
    EXPECT_EQ(state.rearm(store), RearmResult::unchanged);

    append(store);
    const auto [ticks, replacements] = handle();
    EXPECT_GE(ticks, 1);
    EXPECT_EQ(replacements, 1);
}

TEST_F(ShazamLibraryWatchStateTest, CompanionCreatedLaterIsArmedAndTicks) {
    armed();

    append(shm);
    const auto [ticks, replacements] = handle();
    EXPECT_GE(ticks, 1);
    EXPECT_EQ(replacements, 0);
    EXPECT_EQ(state.rearm(shm), RearmResult::unchanged);

    append(shm);
    EXPECT_GE(handle().first, 1);
}

TEST_F(ShazamLibraryWatchStateTest, OtherFilesOfTheFolderAreIgnored) {
    armed();

    append(folder.path() / "tracks.sqlite");
    std::filesystem::rename(folder.path() / "tracks.sqlite", folder.path() / "tracks.sqlite.bak");
    std::filesystem::remove(folder.path() / "tracks.sqlite.bak");

    EXPECT_EQ(handle(), std::make_pair(0, 0));
}

TEST_F(ShazamLibraryWatchStateTest, FileThatCannotBeOpenedIsNotWatched) {
    ShazamLibraryWatchState elsewhere(
        {folder.path() / "missing" / "ShazamLibrary.sqlite"}, [] {}, [] {});

    EXPECT_EQ(elsewhere.rearm(folder.path() / "missing" / "ShazamLibrary.sqlite"), RearmResult::unchanged);
    EXPECT_FALSE(elsewhere.watchFolder());
    EXPECT_FALSE(elsewhere.isWatching());
}

} // namespace
} // namespace orvell
