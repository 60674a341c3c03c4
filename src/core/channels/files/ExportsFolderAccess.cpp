/*
 * Keeps the user's export folder as Base64 text in the settings and turns it into a state that
 * other code can read and observe. Restoring the stored text and asking for a new folder both
 * check the folder and, unless the user cancels, end in setStatus, which calls notify. There
 * grantedFolder_, the copy meant for other threads, is refreshed from status_ and bookmarkURL_
 * before the observers run. The order of the assignments thus decides what is published: whoever
 * sets bookmarkURL_ after the status has to notify once more.
 */
#include "core/channels/files/ExportsFolderAccess.h"

#include "platform/foundation/Base64.h"
#include "platform/l10n/Localized.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvell {

namespace {

// Only the prefix and the ending count, so "tracks-old.csv" matches as well as
// "tracks-2025-03.csv". Both must stay in step with the names FilesChannel builds, or
// unsafeMonthFile would look past the channel's own files.
bool isMonthFileName(const std::string& name) {
    return name.starts_with("tracks-") && (name.ends_with(".jsonl") || name.ends_with(".csv"));
}

// The first month file in `folder` that the Files channel would refuse to write: a link, or
// anything else but a regular file.
std::optional<std::string> unsafeMonthFile(const std::filesystem::path& folder) {
    std::error_code error;
    // Opening and stepping both report into `error`, so a folder that fails to list ends the loop
    // instead of throwing.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (!isMonthFileName(name)) continue;
        std::error_code statusError;
        // is_regular_file follows links, so a link to a regular file would pass without the
        // is_symlink test before it. If the status cannot be read, both calls give false and the
        // name is reported as well.
        if (entry->is_symlink(statusError) || !entry->is_regular_file(statusError)) return name;
    }
    return std::nullopt;
}

} // namespace

std::string_view describe(SecurityScopedFolderBookmarkError error) {
    switch (error) {
    case SecurityScopedFolderBookmarkError::unableToRestoreBookmark:
        return "Unable to restore folder bookmark";
    case SecurityScopedFolderBookmarkError::unableToRead:
        return "Unable to read from folder";
    case SecurityScopedFolderBookmarkError::unableToWrite:
        return "Unable to write to folder";
    case SecurityScopedFolderBookmarkError::userCancelledPermissionsDialog:
        return "Folder selection was cancelled";
    }
    // Reached only with a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new enumerator lacks its text.
    return "Unable to restore folder bookmark";
}

ExportsFolderAccess::ExportsFolderAccess(std::shared_ptr<platform::UserDefaults> settings)
    : settings_(std::move(settings)) {
    restoreBookmark();
}

std::string ExportsFolderAccess::bookmark(const std::filesystem::path& folder) {
    return platform::base64Encoded(std::string_view(folder.native()));
}

std::optional<std::filesystem::path> ExportsFolderAccess::resolve(std::string_view bookmark) {
    const auto bytes = platform::base64Decoded(bookmark);
    // A path is handed to the system as a C string, which ends at the first NUL byte. Text with
    // one inside would name a different folder than the one stored, so it counts as no bookmark.
    if (!bytes || bytes->empty() || std::find(bytes->begin(), bytes->end(), '\0') != bytes->end()) {
        return std::nullopt;
    }
    std::filesystem::path folder(std::string(bytes->begin(), bytes->end()));
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

bool ExportsFolderAccess::isReachable(const std::filesystem::path& folder) {
    std::error_code error;
    // Creating an entry in a directory takes both write and search permission on it, hence W_OK
    // and X_OK together. is_directory follows links, so a link to a folder passes here;
    // requestFolderAccess tests for links on its own.
    return std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void ExportsFolderAccess::restoreBookmark() {
    const auto stored = settings_->stringValue(settingKey).value_or("");
    const auto folder = stored.empty() ? std::nullopt : resolve(stored);
    if (folder && isReachable(*folder)) {
        // assignBookmark already notifies, but at that point bookmarkURL_ still has its earlier
        // value. The second notify below publishes the restored folder; without it grantedFolder_
        // would stay behind.
        assignBookmark(stored);
        bookmarkURL_ = folder;
        notify();
        return;
    }
    bookmarkURL_.reset();
    if (folder) {
        // The user's choice stays stored; only this launch goes without it.
        bookmarkBase64_.reset();
        setStatus({.kind = SecurityScopedFolderBookmarkStatus::Kind::error,
                   .error = SecurityScopedFolderBookmarkError::unableToRestoreBookmark});
        return;
    }
    // Either nothing was stored or the text did not resolve; both end with the empty string in the
    // setting and Kind::none.
    assignBookmark(std::nullopt);
}

std::optional<SecurityScopedFolderBookmarkError>
ExportsFolderAccess::requestFolderAccess(const ChooseFolder& chooseFolder) {
    const auto chosen = chooseFolder();
    // Returns before anything is touched, so status, folder and an earlier refusal all stay, and
    // no observer is called.
    if (!chosen) return SecurityScopedFolderBookmarkError::userCancelledPermissionsDialog;
    if (!chosen->is_absolute() || !isReachable(*chosen)) {
        return refuse(SecurityScopedFolderBookmarkError::unableToRestoreBookmark,
                      platform::localized("channel.files.folderRefused.unwritable",
                                          "Orvell cannot write to this folder. Choose another one.",
                                          "Shown in the Files channel pane when the chosen export folder "
                                          "is missing or cannot be written."));
    }
    // Exports are written by name into the folder; a folder that is a link could be pointed
    // elsewhere later by whoever can change the link.
    std::error_code linkError;
    if (std::filesystem::is_symlink(*chosen, linkError)) {
        return refuse(SecurityScopedFolderBookmarkError::unableToWrite,
                      platform::localized("channel.files.folderRefused.link",
                                          "This folder is a link. Choose the folder it points to.",
                                          "Shown in the Files channel pane when the chosen export folder "
                                          "is a symbolic link."));
    }
    if (const auto file = unsafeMonthFile(*chosen)) {
        return refuse(SecurityScopedFolderBookmarkError::unableToWrite,
                      platform::localized("channel.files.folderRefused.monthFile",
                                          "{} in this folder is a link or not a regular file. Remove it or "
                                          "choose another folder.",
                                          "Shown in the Files channel pane when a monthly export file in "
                                          "the chosen folder is a symbolic link or a special file; the "
                                          "argument is the file's name and stays verbatim.",
                                          *file));
    }
    refusal_.reset();
    // Set before assignBookmark, whose notify then already publishes the new folder; one round of
    // callbacks is enough here.
    bookmarkURL_ = *chosen;
    assignBookmark(bookmark(*chosen));
    return std::nullopt;
}

SecurityScopedFolderBookmarkError ExportsFolderAccess::refuse(SecurityScopedFolderBookmarkError error,
                                                              std::string reason) {
    // The reason is stored before setStatus because that call runs the observers, which may read
    // refusal() at once. The setting and bookmarkURL_ keep the previous choice, but
    // grantedFolder() gives nothing while the status is an error.
    refusal_ = std::move(reason);
    setStatus({.kind = SecurityScopedFolderBookmarkStatus::Kind::error, .error = error});
    return error;
}

platform::StoreObservation ExportsFolderAccess::observe(platform::StoreObservation::Callback changed) {
    auto callback = std::make_shared<platform::StoreObservation::Callback>(std::move(changed));
    // The list takes only a weak pointer. The returned observation receives the one strong
    // reference, so the calls last as long as the caller keeps it.
    observers_.push_back(callback);
    return platform::StoreObservation(std::move(callback));
}

void ExportsFolderAccess::assignBookmark(std::optional<std::string> bookmarkBase64) {
    if (bookmarkBase64 && !bookmarkBase64->empty()) {
        settings_->set(settingKey, *bookmarkBase64);
        bookmarkBase64_ = std::move(bookmarkBase64);
        setStatus({.kind = SecurityScopedFolderBookmarkStatus::Kind::granted});
    } else {
        settings_->set(settingKey, std::string());
        bookmarkBase64_.reset();
        setStatus({.kind = SecurityScopedFolderBookmarkStatus::Kind::none});
    }
}

void ExportsFolderAccess::setStatus(SecurityScopedFolderBookmarkStatus status) {
    status_ = status;
    notify();
}

void ExportsFolderAccess::notify() {
    // Updated before the callbacks, so an observer that asks for grantedFolder() sees the new
    // state.
    grantedFolder_.setValue(isGranted() ? bookmarkURL_ : std::nullopt);
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    // The loop runs over a copy, since a callback may call observe and make observers_ reallocate.
    // lock() keeps a callback alive during its own call and skips one whose observation went away
    // earlier in the same round.
    const auto current = observers_;
    for (const auto& observer : current) {
        if (const auto callback = observer.lock()) (*callback)();
    }
}

} // namespace orvell
