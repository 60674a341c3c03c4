#pragma once

#include "core/recognition/shazamlibrary/testing/ScopedEnvironmentVariable.h"
#include "platform/testing/TemporaryDirectory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell::testing {

// A home folder for one test: HOME points at it and XDG_DATA_HOME at its ".local/share" (or is
// unset) until the object goes, and SongRec's files can be written into it.
class SongRecTestHome {
public:
    explicit SongRecTestHome(bool setDataHome = true);
    SongRecTestHome(const SongRecTestHome&) = delete;
    SongRecTestHome& operator=(const SongRecTestHome&) = delete;

    const std::filesystem::path& path() const { return home_.path(); }
    std::filesystem::path dataHome() const { return path() / ".local" / "share"; }
    // Where SongRec keeps its history by default: $XDG_DATA_HOME/songrec.
    std::filesystem::path songRecFolder() const { return dataHome() / "songrec"; }

    // Writes `text` as `file` (creating its folder), replacing it whole as SongRec does.
    static void write(const std::filesystem::path& file, std::string_view text);
    static void append(const std::filesystem::path& file, std::string_view text);

private:
    platform::TemporaryDirectory home_{"songrec-home"};
    ScopedEnvironmentVariable homeVariable_;
    ScopedEnvironmentVariable dataHomeVariable_;
};

// One CSV line of `fields`, quoted where a field holds a comma, a quote or a line break.
std::string csvLine(const std::vector<std::string>& fields);

} // namespace orvell::testing
