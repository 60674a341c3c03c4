#pragma once

#include <filesystem>
#include <optional>

namespace orvell {

// Where the catalogue tool keeps the covers of the user's own music, in the data folder; none
// when there is no data folder.
std::optional<std::filesystem::path> catalogArtworkFolder();

} // namespace orvell
