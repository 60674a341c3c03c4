#include "core/channels/files/ExportsFolderAccess.h"

#include "platform/foundation/Base64.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvell {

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
    if (!bytes || bytes->empty() || std::find(bytes->begin(), bytes->end(), '\0') != bytes->end()) {
        return std::nullopt;
    }
    std::filesystem::path folder(std::string(bytes->begin(), bytes->end()));
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

bool ExportsFolderAccess::isReachable(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void ExportsFolderAccess::restoreBookmark() {
    const auto stored = settings_->stringValue(settingKey).value_or("");
    const auto folder = stored.empty() ? std::nullopt : resolve(stored);
    if (folder && isReachable(*folder)) {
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
    assignBookmark(std::nullopt);
}

std::optional<SecurityScopedFolderBookmarkError>
ExportsFolderAccess::requestFolderAccess(const ChooseFolder& chooseFolder) {
    const auto chosen = chooseFolder();
    if (!chosen) return SecurityScopedFolderBookmarkError::userCancelledPermissionsDialog;
    if (!chosen->is_absolute() || !isReachable(*chosen)) {
        setStatus({.kind = SecurityScopedFolderBookmarkStatus::Kind::error,
                   .error = SecurityScopedFolderBookmarkError::unableToRestoreBookmark});
        return SecurityScopedFolderBookmarkError::unableToRestoreBookmark;
    }
    bookmarkURL_ = *chosen;
    assignBookmark(bookmark(*chosen));
    return std::nullopt;
}

platform::StoreObservation ExportsFolderAccess::observe(platform::StoreObservation::Callback changed) {
    auto callback = std::make_shared<platform::StoreObservation::Callback>(std::move(changed));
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
    grantedFolder_.setValue(isGranted() ? bookmarkURL_ : std::nullopt);
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    const auto current = observers_;
    for (const auto& observer : current) {
        if (const auto callback = observer.lock()) (*callback)();
    }
}

} // namespace orvell
