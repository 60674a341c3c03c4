#pragma once

#include "platform/concurrency/LockIsolated.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/StoreObservation.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

enum class SecurityScopedFolderBookmarkError {
    unableToRestoreBookmark,
    unableToRead,
    unableToWrite,
    userCancelledPermissionsDialog,
};

// The plain, user-facing text of the error.
std::string_view describe(SecurityScopedFolderBookmarkError error);

// Where the export folder stands.
struct SecurityScopedFolderBookmarkStatus {
    enum class Kind { none, granted, error };

    Kind kind = Kind::none;
    // Set exactly for Kind::error.
    std::optional<SecurityScopedFolderBookmarkError> error{};

    friend bool operator==(const SecurityScopedFolderBookmarkStatus&,
                           const SecurityScopedFolderBookmarkStatus&) = default;
};

// The folder the Files channel exports into, picked by the user and kept across launches in
// "filesExportFolderBookmark" as its bookmark: the folder's path as standard Base64 text, the
// empty string for none. A folder counts as reachable while it exists and is writable. A stored
// folder that cannot be reached at start-up (a removable drive not mounted yet) stays the user's
// choice: the setting keeps it and the next restore finds it again. Only text that is no bookmark
// at all is cleared. Lives on the main queue, save grantedFolder(); it never opens the folder
// itself.
class ExportsFolderAccess {
public:
    static constexpr std::string_view settingKey = "filesExportFolderBookmark";

    // Asks the user for a folder; nothing when the user cancelled.
    using ChooseFolder = std::function<std::optional<std::filesystem::path>()>;

    // Restores the stored folder at once.
    explicit ExportsFolderAccess(std::shared_ptr<platform::UserDefaults> settings);

    bool isGranted() const { return status_.kind == SecurityScopedFolderBookmarkStatus::Kind::granted; }
    const SecurityScopedFolderBookmarkStatus& status() const { return status_; }
    const std::optional<std::string>& bookmarkBase64() const { return bookmarkBase64_; }
    // The folder, while it is reachable.
    const std::optional<std::filesystem::path>& bookmarkURL() const { return bookmarkURL_; }
    // The folder while access is granted, as of the last change; safe from any thread, so file work
    // never waits for the main queue.
    std::optional<std::filesystem::path> grantedFolder() const { return grantedFolder_.value(); }

    // Reads the stored folder again: granted when it is reachable; otherwise no folder, and the
    // error unableToRestoreBookmark while the setting still names one.
    void restoreBookmark();

    // Lets the user pick a folder. Nothing on success; userCancelledPermissionsDialog leaves
    // everything as it was; a folder that cannot be written gives unableToRestoreBookmark, and one
    // that is a link or holds a month file that is a link or no regular file gives unableToWrite.
    // A refused folder keeps the previous choice stored and says why in refusal().
    std::optional<SecurityScopedFolderBookmarkError> requestFolderAccess(const ChooseFolder& chooseFolder);
    // Why the folder last chosen was refused, for the user; nothing once a folder was taken.
    const std::optional<std::string>& refusal() const { return refusal_; }

    // Calls `changed` after every change of the state.
    [[nodiscard]] platform::StoreObservation observe(platform::StoreObservation::Callback changed);

    static std::string bookmark(const std::filesystem::path& folder);
    // The folder a bookmark names; nothing for text that is no bookmark.
    static std::optional<std::filesystem::path> resolve(std::string_view bookmark);
    static bool isReachable(const std::filesystem::path& folder);

private:
    void assignBookmark(std::optional<std::string> bookmarkBase64);
    SecurityScopedFolderBookmarkError refuse(SecurityScopedFolderBookmarkError error, std::string reason);
    void setStatus(SecurityScopedFolderBookmarkStatus status);
    void notify();

    const std::shared_ptr<platform::UserDefaults> settings_;
    SecurityScopedFolderBookmarkStatus status_{};
    std::optional<std::string> bookmarkBase64_{};
    std::optional<std::filesystem::path> bookmarkURL_{};
    std::optional<std::string> refusal_{};
    std::vector<std::weak_ptr<platform::StoreObservation::Callback>> observers_;
    platform::LockIsolated<std::optional<std::filesystem::path>> grantedFolder_;
};

} // namespace orvell
