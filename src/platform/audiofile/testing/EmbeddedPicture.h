#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Adds a picture to the tags of an MP3, FLAC, Ogg (Vorbis, Opus) or MP4 file with TagLib's own
// writer for the format: as the front cover, or as the back cover when `frontCover` is false (MP4
// covers have no kind). Throws std::runtime_error for another format or when saving fails.
void embedPicture(const std::filesystem::path& file, const std::string& picture, bool frontCover = true);

} // namespace platform
