/*
 * Runs folderPathText over a table of folder and home pairs. The cases cover a trailing slash on
 * either path, the home folder itself, and a neighbour whose name merely begins like the user's.
 */
#include "core/features/channelpanes/FolderPathText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

struct Case {
    std::string folder;
    std::string home;
    std::string shown;
};

TEST(FolderPathTextTest, OnlyTheUsersOwnHomeFolderBecomesTilde) {
    // With "/" as home nothing is shortened, or every absolute path would begin with a tilde.
    const std::vector<Case> cases{
        {"/home/ana/Documents/Exports", "/home/ana", "~/Documents/Exports"},
        {"/home/ana/Documents/Exports/", "/home/ana/", "~/Documents/Exports/"},
        {"/home/ana", "/home/ana", "~"},
        {"/home/bob/Exports", "/home/ana", "/home/bob/Exports"},
        {"/home/anabel/Exports", "/home/ana", "/home/anabel/Exports"},
        {"/Users/Shared/Exports", "/home/ana", "/Users/Shared/Exports"},
        {"/media/usb/Exports", "/home/ana", "/media/usb/Exports"},
        {"/srv/Exports", "/", "/srv/Exports"},
    };
    for (const auto& [folder, home, shown] : cases)
        EXPECT_EQ(folderPathText(folder, home), shown) << folder << " in " << home;
}

} // namespace
} // namespace orvell
