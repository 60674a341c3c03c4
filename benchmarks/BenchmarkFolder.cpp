/*
 * Makes a uniquely named folder with mkdtemp and deletes it on destruction.
 */
#include "BenchmarkFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace orvell {

BenchmarkFolder::BenchmarkFolder(const char* prefix) {
    auto pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    path_ = pattern;
}

BenchmarkFolder::~BenchmarkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace orvell
