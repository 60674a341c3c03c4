#pragma once

#include "core/channels/framework/PublishFailure.h"

#include <stdexcept>
#include <string_view>

namespace orvell {

// What keeps the Files channel from exporting; what() is the localised text.
class FilesChannelError : public std::runtime_error, public ClassifiedError {
public:
    enum class Case { encodingFailed, invalidMonthString, noFolderAccess };

    explicit FilesChannelError(Case errorCase);

    Case errorCase() const { return case_; }
    std::string_view localizationKey() const;
    std::string_view englishText() const;

    bool isNoFolderAccess() const { return case_ == Case::noFolderAccess; }
    // Without an export folder the user is asked to choose one; every other failure is retried.
    PublishFailure publishFailure() const override;

    friend bool operator==(const FilesChannelError& a, const FilesChannelError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

} // namespace orvell
