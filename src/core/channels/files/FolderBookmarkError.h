#pragma once

#include "core/channels/files/ExportsFolderAccess.h"

#include <stdexcept>

namespace orvell {

// The export folder went away, or became unwritable, while the Files channel was using it.
class FolderBookmarkError : public std::runtime_error {
public:
    explicit FolderBookmarkError(SecurityScopedFolderBookmarkError errorCase);

    SecurityScopedFolderBookmarkError errorCase() const { return case_; }

private:
    SecurityScopedFolderBookmarkError case_;
};

} // namespace orvell
