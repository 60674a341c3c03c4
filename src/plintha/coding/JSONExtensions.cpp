/*
 * Reads a resource file's bytes, telling a file that is not there from one that cannot be opened.
 */
#include "plintha/coding/JSONExtensions.h"

#include "plintha/coding/PlainFileName.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace plintha {

std::string detail::readResource(const std::filesystem::path& directory, const std::string& file) {
    using Case = JSONDecoderCustomError::Case;
    // Checked before the path is built, so "../etc/passwd" is not looked up on disk.
    if (!isPlainFileName(file)) throw JSONDecoderCustomError(Case::unableToLocateJSONFile, file);
    const auto path = directory / file;
    std::error_code error;
    // With an error code, a failed lookup gives false instead of throwing a filesystem_error.
    if (!std::filesystem::is_regular_file(path, error))
        throw JSONDecoderCustomError(Case::unableToLocateJSONFile, file);

    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    if (stream) bytes << stream.rdbuf();
    if (!stream || stream.bad()) throw JSONDecoderCustomError(Case::unableToLoadJSONFile, file);
    return std::move(bytes).str();
}

} // namespace plintha
