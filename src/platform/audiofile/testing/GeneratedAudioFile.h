#pragma once

#include <filesystem>
#include <span>
#include <vector>

namespace platform {

// 30 s of generated music at 44.1 kHz, made once per test run.
const std::vector<float>& referenceSong();
inline constexpr int referenceSampleRate = 44100;

// Writes mono audio to a file in a libsndfile `format`, the same signal on every channel.
void writeAudioFile(const std::filesystem::path& file, std::span<const float> mono, int sampleRate,
                    int format, int channels = 1);

} // namespace platform
