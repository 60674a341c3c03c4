/*
 * Packs bytes as an intent file in memory, or writes a JSON map to disk as one. The map is encoded
 * and its name checked before the folder is created, so a refused value or name leaves nothing on
 * disk.
 */
#include "plintha/appintents/IntentFile.h"

#include "plintha/coding/CodableExtensions.h"
#include "plintha/coding/PlainFileName.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace plintha {

namespace {

std::filesystem::path makePrivateTemporaryFolder() {
    auto pattern = (std::filesystem::temp_directory_path() / "orvell-intent-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string and afterwards
    // holds the real path. Each call makes a new folder that only its owner can enter.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::filesystem::filesystem_error("Cannot create a folder for an intent file", pattern,
                                                std::error_code(errno, std::generic_category()));
    }
    return pattern;
}

} // namespace

IntentFile toIntentFile(std::vector<std::uint8_t> data, std::string contentType,
                        std::optional<std::string> filename) {
    return {std::move(data), std::move(contentType), std::move(filename).value_or("intent-data")};
}

std::filesystem::path toIntentFile(const nlohmann::json::object_t& map, std::optional<std::string> filename) {
    const auto json = JSONEncoder{}.encode(map);
    // Goes through the overload for bytes so that the default name is set in one place.
    const auto file = toIntentFile({json.begin(), json.end()}, "application/json", std::move(filename));
    // The name comes from the caller's data; it must not lead out of the new folder.
    if (!isPlainFileName(file.filename)) {
        throw std::invalid_argument("Not a plain file name for an intent file: " + file.filename);
    }

    const auto path = makePrivateTemporaryFolder() / file.filename;
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(file.data.data()),
                 static_cast<std::streamsize>(file.data.size()));
    // Closing flushes what is still buffered, so the check below also sees an error in the last
    // write. A file that could not be opened is caught there too.
    stream.close();
    if (!stream) {
        throw std::filesystem::filesystem_error("Cannot write an intent file", path,
                                                std::make_error_code(std::errc::io_error));
    }
    return path;
}

} // namespace plintha
