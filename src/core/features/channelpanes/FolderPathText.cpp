/*
 * Replaces a leading home folder with "~" by comparing text alone, without touching the disk.
 */
#include "core/features/channelpanes/FolderPathText.h"

namespace orvell {

std::string folderPathText(const std::filesystem::path& folder, const std::filesystem::path& home) {
    const auto homeText = home.lexically_normal().string();
    const auto text = folder.string();
    if (homeText.empty() || homeText == "/") return text;
    // The closing slash keeps "/home/anabel" from matching "/home/ana".
    const auto prefix = homeText.ends_with('/') ? homeText : homeText + "/";
    if (text == homeText || text + "/" == prefix) return "~";
    if (text.starts_with(prefix)) return "~/" + text.substr(prefix.size());
    return text;
}

} // namespace orvell
