/*
 * Checks that the range lies within the file, then overwrites it in place, so the file keeps its
 * length.
 */
#include "platform/testing/DamagedFile.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace platform {

void damageBytes(const std::filesystem::path& file, std::size_t offset, std::size_t length) {
    if (std::filesystem::file_size(file) < offset + length)
        throw std::invalid_argument("The file is too short to damage there: " + file.string());
    // Opening for both reading and writing keeps the existing content; writing alone would
    // truncate the file.
    std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
    stream.seekp(static_cast<std::streamoff>(offset));
    const std::string garbage(length, '\xA5');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

} // namespace platform
