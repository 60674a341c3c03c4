#pragma once

#include <filesystem>
#include <string>

namespace orvell {

// How a pane shows a folder: inside the user's own home folder as "~/…", anywhere else (another
// user's home folder included) as it is.
std::string folderPathText(const std::filesystem::path& folder, const std::filesystem::path& home);

} // namespace orvell
