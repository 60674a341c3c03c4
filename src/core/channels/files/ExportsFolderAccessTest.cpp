/*
 * Checks which folder ExportsFolderAccess grants, what it leaves in the settings and what it tells
 * the user. Each test works with in-memory settings and two real temporary folders, since the
 * checks for reachability and links ask the file system. Most cases compare the state in the
 * object with the stored text, because an error may take the grant away while the user's choice
 * has to stay stored.
 */
#include "core/channels/files/ExportsFolderAccess.h"

#include "platform/foundation/Base64.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Kind = SecurityScopedFolderBookmarkStatus::Kind;

class ExportsFolderAccessTest : public ::testing::Test {
protected:
    // Dereferences the optional unchecked, so the setting must have been written before, by the
    // test or by ExportsFolderAccess, which stores an empty string when there is no folder.
    std::string stored() const { return *settings->stringValue(ExportsFolderAccess::settingKey); }

    std::shared_ptr<platform::UserDefaults> settings = platform::UserDefaults::inMemory();
    platform::TemporaryDirectory folder{"exports"};
    platform::TemporaryDirectory other{"exports-other"};
};

TEST_F(ExportsFolderAccessTest, WithoutAStoredFolderThereIsNone) {
    ExportsFolderAccess access(settings);

    EXPECT_EQ(access.status().kind, Kind::none);
    EXPECT_FALSE(access.isGranted());
    EXPECT_EQ(access.bookmarkURL(), std::nullopt);
    // The constructor writes the empty string even though nothing was stored before.
    EXPECT_EQ(stored(), "");
}

TEST_F(ExportsFolderAccessTest, AStoredReachableFolderIsGranted) {
    settings->set(ExportsFolderAccess::settingKey, ExportsFolderAccess::bookmark(folder.path()));

    ExportsFolderAccess access(settings);

    EXPECT_TRUE(access.isGranted());
    EXPECT_EQ(access.bookmarkURL(), folder.path());
    EXPECT_EQ(access.bookmarkBase64(), ExportsFolderAccess::bookmark(folder.path()));
}

TEST_F(ExportsFolderAccessTest, AnUnreachableFolderKeepsTheUsersChoiceUntilItIsBack) {
    // A subfolder not created yet stands for a drive that is not mounted: its path is a valid
    // absolute bookmark, but isReachable fails on it.
    const auto drive = folder.path() / "USB-STICK";
    const auto saved = ExportsFolderAccess::bookmark(drive);
    settings->set(ExportsFolderAccess::settingKey, saved);

    ExportsFolderAccess access(settings);

    EXPECT_EQ(access.status(), (SecurityScopedFolderBookmarkStatus{
                                   Kind::error, SecurityScopedFolderBookmarkError::unableToRestoreBookmark}));
    EXPECT_EQ(access.bookmarkURL(), std::nullopt);
    EXPECT_EQ(stored(), saved);

    std::filesystem::create_directory(drive);
    // The same object finds the folder again from the setting, which works only because the failed
    // first restore left the text there.
    access.restoreBookmark();

    EXPECT_TRUE(access.isGranted());
    EXPECT_EQ(access.bookmarkURL(), drive);
}

TEST_F(ExportsFolderAccessTest, TextThatIsNoBookmarkIsCleared) {
    // The two texts fail at different steps of resolve: the first has characters outside the
    // Base64 alphabet, the second decodes well but gives a path that is not absolute.
    const std::vector<std::string> texts{"not base64!",
                                         platform::base64Encoded(std::string_view("relative/path"))};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        settings->set(ExportsFolderAccess::settingKey, text);

        ExportsFolderAccess access(settings);

        EXPECT_EQ(access.status().kind, Kind::none);
        EXPECT_EQ(stored(), "");
    }
}

TEST_F(ExportsFolderAccessTest, PickingAFolderReplacesTheChoiceAndCancellingKeepsIt) {
    ExportsFolderAccess access(settings);
    int changes = 0;
    // The observation has to stay in a variable; as a discarded temporary it would end at once and
    // `changes` would stay 0.
    const auto observation = access.observe([&] { ++changes; });

    EXPECT_EQ(access.requestFolderAccess([&] { return folder.path(); }), std::nullopt);
    EXPECT_EQ(access.requestFolderAccess([&] { return other.path(); }), std::nullopt);
    EXPECT_EQ(access.requestFolderAccess([] { return std::nullopt; }),
              SecurityScopedFolderBookmarkError::userCancelledPermissionsDialog);

    EXPECT_TRUE(access.isGranted());
    EXPECT_EQ(access.bookmarkURL(), other.path());
    EXPECT_EQ(stored(), ExportsFolderAccess::bookmark(other.path()));
    // Only that observers were called is checked, as the number of calls per change is not part of
    // the contract.
    EXPECT_GT(changes, 0);
}

TEST_F(ExportsFolderAccessTest, AFolderThatCannotBeWrittenIsRefusedAndTheOldChoiceStaysStored) {
    ExportsFolderAccess access(settings);
    ASSERT_EQ(access.requestFolderAccess([&] { return folder.path(); }), std::nullopt);

    // The parent folder exists, but "missing" does not, so isReachable refuses it before the link
    // checks are reached.
    EXPECT_EQ(access.requestFolderAccess([&] { return other.path() / "missing"; }),
              SecurityScopedFolderBookmarkError::unableToRestoreBookmark);

    EXPECT_FALSE(access.isGranted());
    EXPECT_EQ(stored(), ExportsFolderAccess::bookmark(folder.path()));
    EXPECT_EQ(describe(*access.status().error), "Unable to restore folder bookmark");
    EXPECT_EQ(access.refusal(), "Orvell cannot write to this folder. Choose another one.");
}

TEST_F(ExportsFolderAccessTest, AFolderThatIsALinkOrHoldsALinkedMonthFileIsRefusedAndSaysWhy) {
    ExportsFolderAccess access(settings);
    ASSERT_EQ(access.requestFolderAccess([&] { return folder.path(); }), std::nullopt);
    // The link points to a reachable folder, so it gets past isReachable and is refused by the
    // link check alone. It stays in `other` to the end, where it must not matter because its name
    // is not that of a month file.
    const auto link = other.path() / "exports-link";
    std::filesystem::create_directory_symlink(folder.path(), link);

    EXPECT_EQ(access.requestFolderAccess([&] { return link; }),
              SecurityScopedFolderBookmarkError::unableToWrite);
    EXPECT_EQ(access.refusal(), "This folder is a link. Choose the folder it points to.");

    const auto planted = other.path() / "tracks-2025-03.jsonl";
    // The target does not exist. The month file is refused all the same, because is_symlink looks
    // at the link itself and not at what it leads to.
    std::filesystem::create_symlink(folder.path() / ".profile", planted);
    EXPECT_EQ(access.requestFolderAccess([&] { return other.path(); }),
              SecurityScopedFolderBookmarkError::unableToWrite);
    EXPECT_EQ(access.refusal(), "tracks-2025-03.jsonl in this folder is a link or not a regular file. Remove "
                                "it or choose another folder.");
    // After two refusals the setting still names the folder that was accepted first.
    EXPECT_EQ(stored(), ExportsFolderAccess::bookmark(folder.path()));
    EXPECT_EQ(access.status().kind, Kind::error);

    // Other links, and month files that are regular files, are no reason to refuse.
    std::filesystem::remove(planted);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the folder is examined.
    std::ofstream(other.path() / "tracks-2025-02.jsonl") << "{}\n";
    EXPECT_EQ(access.requestFolderAccess([&] { return other.path(); }), std::nullopt);
    EXPECT_EQ(access.refusal(), std::nullopt);
    EXPECT_EQ(access.bookmarkURL(), other.path());
}

} // namespace
} // namespace orvell
