#pragma once

#include "core/channels/framework/PublishFailure.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvell {

// What keeps the Files channel from exporting; what() is the localised text.
class FilesChannelError : public std::runtime_error, public ClassifiedError {
public:
    enum class Case {
        encodingFailed,
        invalidMonthString,
        noFolderAccess,
        // A month file in the export folder is a link or no regular file; carries its name.
        notARegularFile,
    };

    explicit FilesChannelError(Case errorCase);
    static FilesChannelError notARegularFile(std::string fileName);

    Case errorCase() const { return case_; }
    std::string_view localizationKey() const;
    std::string_view englishText() const;
    // The payload of notARegularFile.
    const std::string& fileName() const { return fileName_; }

    bool isNoFolderAccess() const { return case_ == Case::noFolderAccess; }
    // Without an export folder, or with a month file that cannot be written safely, the user is
    // asked to see to the folder; every other failure is retried.
    PublishFailure publishFailure() const override;

    friend bool operator==(const FilesChannelError& a, const FilesChannelError& b) {
        return a.case_ == b.case_ && a.fileName_ == b.fileName_;
    }

private:
    FilesChannelError(Case errorCase, std::string fileName);

    Case case_;
    std::string fileName_;
};

} // namespace orvell
