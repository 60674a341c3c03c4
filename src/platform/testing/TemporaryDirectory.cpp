/*
 * Creates a uniquely named directory on construction and deletes its whole tree on destruction.
 */
#include "platform/testing/TemporaryDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace platform {

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
    // mkdtemp replaces the X characters in place, so this string holds the real path afterwards.
    auto pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // The error code overload reports failure without throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

} // namespace platform
