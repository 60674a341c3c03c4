#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

// A recording decoded and mixed down to mono.
struct RecordedMusic {
    std::filesystem::path file;
    int sampleRate = 0;
    std::vector<float> samples;
};

// Every audio file libsndfile reads in `folder`, by name; none when the folder is missing.
std::vector<std::filesystem::path> recordingsIn(const std::filesystem::path& folder);
// None when libsndfile cannot read the file.
std::optional<RecordedMusic> readRecording(const std::filesystem::path& file);

} // namespace platform
