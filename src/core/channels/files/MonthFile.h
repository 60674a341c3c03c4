#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvell {

// The file operations of the monthly export files. Each throws std::filesystem::filesystem_error
// with the path and the system's reason when it fails, and FilesChannelError notARegularFile,
// touching nothing, when the month file is a link, a FIFO or anything else but a regular file.
struct MonthFile {
    // Adds `text` at the end of the file, creating it when missing, in one write so that a
    // concurrent append never lands inside it, unless the file already holds `unlessHolding`:
    // then it writes nothing and gives false. A failed append takes back what it wrote.
    static bool append(const std::filesystem::path& file, std::string_view text,
                       std::string_view unlessHolding);

    // Creates the file with `text` when it does not exist yet; false, writing nothing, when it
    // does.
    static bool createNew(const std::filesystem::path& file, std::string_view text);

    // Replaces the whole file: the text goes to a temporary file beside it, which is then renamed
    // over the old one, so a failed or interrupted replacement leaves the old content whole.
    static void replace(const std::filesystem::path& file, std::string_view text);

    // The fields of the file's first line as a naive split at ",": how many there are among the
    // first 4096 bytes. Nothing when the file is missing or unreadable, or when those bytes are not
    // valid UTF-8 (a character cut at the limit included).
    static std::optional<std::size_t> firstLineFieldCount(const std::filesystem::path& file);
};

} // namespace orvell
