/*
 * Turns a bookmark error case into an exception that carries its description as message.
 */
#include "core/channels/files/FolderBookmarkError.h"

#include <string>

namespace orvell {

FolderBookmarkError::FolderBookmarkError(SecurityScopedFolderBookmarkError errorCase)
    : std::runtime_error(std::string(describe(errorCase))), case_(errorCase) {}

} // namespace orvell
