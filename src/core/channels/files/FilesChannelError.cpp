/*
 * Turns each reason the Files channel cannot export into a localised message and into the way a
 * publisher should treat the failure. One table function gives key, English text and translator
 * comment for a case. The constructor builds the message from it once, so what() keeps the wording
 * made at construction, while localizationKey() and englishText() consult the table again on each
 * call. publishFailure() picks out the cases that need the user.
 */
#include "core/channels/files/FilesChannelError.h"

#include "platform/l10n/Localized.h"

#include <string>
#include <utility>

namespace orvell {

namespace {

// The views point at string literals, so an ErrorText and any view taken from it stay valid after
// textOf() has returned.
struct ErrorText {
    std::string_view key;
    std::string_view english;
    std::string_view comment;
};

ErrorText textOf(FilesChannelError::Case errorCase) {
    switch (errorCase) {
    case FilesChannelError::Case::encodingFailed:
        return {"channel.error.files.encodingFailed", "Failed to encode track for file export",
                "Error displayed when recognized track data cannot be encoded for local file export."};
    case FilesChannelError::Case::invalidMonthString:
        return {"channel.error.files.invalidMonth", "Invalid month format",
                "Error displayed when a track date contains a month value that cannot be formatted for "
                "file export."};
    case FilesChannelError::Case::notARegularFile:
        return {"channel.error.files.notRegularFile",
                "{} in the export folder is a link or not a regular file, so nothing was written to it. "
                "Remove it or choose another folder.",
                "Error displayed when a monthly export file is a symbolic link or a special file; the "
                "argument is the file's name and stays verbatim."};
    // Leaves the switch for the return below it, which thereby also covers a value outside the
    // enumerators.
    case FilesChannelError::Case::noFolderAccess:
        break;
    }
    return {"channel.error.files.noExportFolder", "No export folder selected",
            "Error displayed when file export is attempted before the user selects an export folder."};
}

std::string localizedText(FilesChannelError::Case errorCase, const std::string& fileName) {
    const auto text = textOf(errorCase);
    // Only this text contains "{}", so only it takes the file name as an argument:
    // "tracks-2025-03.csv" gives "tracks-2025-03.csv in the export folder is a link ...".
    if (errorCase == FilesChannelError::Case::notARegularFile)
        return platform::localized(text.key, text.english, text.comment, fileName);
    return platform::localized(text.key, text.english, text.comment);
}

std::string exportFailedTitle() {
    return platform::localized("channel.files.exportFailed.notification.title", "File Export Failed",
                               "Title of the notification when file export fails for want of a usable export "
                               "folder");
}

} // namespace

FilesChannelError::FilesChannelError(Case errorCase) : FilesChannelError(errorCase, {}) {}

// The base class is initialised first, so the text is built from fileName before the last
// initialiser moves the name away.
FilesChannelError::FilesChannelError(Case errorCase, std::string fileName)
    : std::runtime_error(localizedText(errorCase, fileName)), case_(errorCase),
      fileName_(std::move(fileName)) {}

FilesChannelError FilesChannelError::notARegularFile(std::string fileName) {
    return {Case::notARegularFile, std::move(fileName)};
}

std::string_view FilesChannelError::localizationKey() const {
    return textOf(case_).key;
}

std::string_view FilesChannelError::englishText() const {
    return textOf(case_).english;
}

PublishFailure FilesChannelError::publishFailure() const {
    if (case_ == Case::notARegularFile) {
        return {.kind = PublishFailureKind::needsUser,
                .notice = PublishFailureNotice{.title = exportFailedTitle(), .body = what()}};
    }
    // encodingFailed and invalidMonthString end here with a default PublishFailure; only
    // noFolderAccess goes on.
    if (!isNoFolderAccess()) return {};
    return {.kind = PublishFailureKind::needsUser,
            .logLine = "Files channel: No folder access, prompting user",
            .notice = PublishFailureNotice{
                .title = exportFailedTitle(),
                .body = platform::localized("channel.files.exportFailed.notification.body",
                                            "Select a folder to enable file exports",
                                            "Body of the notification when no export folder is selected"),
            }};
}

} // namespace orvell
