#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Encodes mono audio with the ffmpeg program into `file`, whose extension picks the format (".mp3",
// ".flac", ".ogg", ".opus", ".m4a", ".wav", …), with `tags` ("title", "artist", "album", "date",
// "ISRC", "genre") and any further output options (such as {"-b:a", "128k"}). Throws
// std::runtime_error when ffmpeg fails.
void encodeAudioFile(const std::filesystem::path& file, std::span<const float> mono, int sampleRate,
                     const std::map<std::string, std::string>& tags = {},
                     const std::vector<std::string>& options = {});

} // namespace platform
