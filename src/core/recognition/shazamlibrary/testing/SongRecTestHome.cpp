/*
 * Builds a temporary home folder for a test, points the home variables into it, writes files there
 * and formats CSV lines for them.
 */
#include "core/recognition/shazamlibrary/testing/SongRecTestHome.h"

#include <fstream>
#include <stdexcept>

namespace orvell::testing {

namespace {

void writeFile(const std::filesystem::path& file, std::string_view text, std::ios::openmode mode) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | mode);
    stream << text;
    // A failed open also surfaces here, because the stream keeps its failed state through the
    // write and the flush.
    if (!stream.flush()) throw std::runtime_error("cannot write " + file.string());
}

} // namespace

// home_ is declared before both variables, so path() is valid here and the variables are destroyed
// before the folder.
SongRecTestHome::SongRecTestHome(bool setDataHome)
    : homeVariable_("HOME", path().string()),
      dataHomeVariable_("XDG_DATA_HOME", setDataHome ? std::optional(dataHome().string()) : std::nullopt) {}

void SongRecTestHome::write(const std::filesystem::path& file, std::string_view text) {
    // A new file moved over the old one, as a program does that rewrites its file whole.
    auto next = file;
    next += ".new";
    writeFile(next, text, std::ios::trunc);
    std::filesystem::rename(next, file);
}

void SongRecTestHome::append(const std::filesystem::path& file, std::string_view text) {
    // Unlike write, this changes the file in place and creates it if missing.
    writeFile(file, text, std::ios::app);
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (index > 0) line += ',';
        const auto& field = fields[index];
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            line += field;
            continue;
        }
        line += '"';
        for (const char character : field) {
            // Quotes inside a quoted field are doubled: a"b becomes "a""b".
            if (character == '"') line += '"';
            line += character;
        }
        line += '"';
    }
    return line + "\n";
}

} // namespace orvell::testing
