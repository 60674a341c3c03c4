#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The bytes of the picture embedded in a file's tags: its front cover, else its first picture.
// Looks in ID3v2 picture frames (MP3, and WAV and AIFF files with ID3v2 tags), FLAC picture
// blocks, Vorbis comment pictures (Ogg Vorbis, Opus, Ogg FLAC, Speex) and MP4 cover atoms. The
// bytes are as stored: whether they are a usable image is for the caller to check. A file
// without a picture, or one TagLib does not know, gives none; never throws for the file's content.
std::optional<std::string> readEmbeddedPicture(const std::filesystem::path& file);

} // namespace platform
