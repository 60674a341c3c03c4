#pragma once

#include "core/channels/publishing/NoFolderAccessError.h"

#include <stdexcept>
#include <string_view>

namespace orvell {

// What keeps the Files channel from exporting; what() is the localised text.
class FilesChannelError : public std::runtime_error, public NoFolderAccessError {
public:
    enum class Case { encodingFailed, invalidMonthString, noFolderAccess };

    explicit FilesChannelError(Case errorCase);

    Case errorCase() const { return case_; }
    std::string_view localizationKey() const;
    std::string_view englishText() const;

    bool isNoFolderAccess() const override { return case_ == Case::noFolderAccess; }

    friend bool operator==(const FilesChannelError& a, const FilesChannelError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

} // namespace orvell
