#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What a file's tags say about its recording, without control characters; a field the tags leave
// out or leave blank is absent.
struct AudioFileTags {
    std::optional<std::string> title;
    // Several artists are joined with ", ".
    std::optional<std::string> artist;
    std::optional<std::string> albumTitle;
    // As tagged: "2024", "2024-03-01", "2024-03-01T12:00:00", …
    std::optional<std::string> date;
    std::optional<std::string> isrc;
    std::vector<std::string> genres;
    // Seconds, from the file's audio properties.
    std::optional<double> duration;

    friend bool operator==(const AudioFileTags&, const AudioFileTags&) = default;
};

// Reads the tags through TagLib, whatever the tag format (ID3v2, Vorbis comments, MP4 atoms, …).
// A file TagLib does not know, or without tags, gives empty tags; never throws for the file's
// content.
AudioFileTags readAudioFileTags(const std::filesystem::path& file);

} // namespace platform
