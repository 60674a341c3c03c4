#include "core/recognition/shazamlibrary/testing/SongRecTestHome.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace orvell::testing {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

void writeFile(const std::filesystem::path& file, std::string_view text, std::ios::openmode mode) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | mode);
    stream << text;
    if (!stream.flush()) throw std::runtime_error("cannot write " + file.string());
}

} // namespace

SongRecTestHome::SongRecTestHome(bool setDataHome)
    : previousHome_(environment("HOME")), previousDataHome_(environment("XDG_DATA_HOME")) {
    ::setenv("HOME", path().c_str(), 1);
    if (setDataHome) {
        ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

SongRecTestHome::~SongRecTestHome() {
    restore("HOME", previousHome_);
    restore("XDG_DATA_HOME", previousDataHome_);
}

void SongRecTestHome::write(const std::filesystem::path& file, std::string_view text) {
    // A new file moved over the old one, as a program does that rewrites its file whole.
    auto next = file;
    next += ".new";
    writeFile(next, text, std::ios::trunc);
    std::filesystem::rename(next, file);
}

void SongRecTestHome::append(const std::filesystem::path& file, std::string_view text) {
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
            if (character == '"') line += '"';
            line += character;
        }
        line += '"';
    }
    return line + "\n";
}

} // namespace orvell::testing
