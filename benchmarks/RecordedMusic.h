#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// A recording decoded and mixed down to mono.
struct RecordedMusic {
    std::filesystem::path file;
    int sampleRate = 0;
    std::vector<float> samples;

    double seconds() const { return static_cast<double>(samples.size()) / sampleRate; }
};

// Every audio file in `folder` and the folders in it, by path; none when the folder is missing.
std::vector<std::filesystem::path> recordingsIn(const std::filesystem::path& folder);
// Any format FFmpeg reads; none when it cannot decode the file.
std::optional<RecordedMusic> readRecording(const std::filesystem::path& file);
// `samples` at `fromRate` brought to `toRate` with FFmpeg's resampler.
std::vector<float> resampled(std::span<const float> samples, int fromRate, int toRate);

} // namespace platform
