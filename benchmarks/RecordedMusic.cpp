#include "RecordedMusic.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>

namespace platform {

std::vector<std::filesystem::path> recordingsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<RecordedMusic> readRecording(const std::filesystem::path& file) {
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> sound(sf_open(file.c_str(), SFM_READ, &info), sf_close);
    if (!sound || info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
    RecordedMusic music{file, info.samplerate, {}};
    std::vector<float> frames(static_cast<std::size_t>(4096 * info.channels));
    while (const auto count = sf_readf_float(sound.get(), frames.data(), 4096))
        for (sf_count_t frame = 0; frame < count; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < info.channels; ++channel)
                sum += frames[static_cast<std::size_t>(frame * info.channels + channel)];
            music.samples.push_back(sum / static_cast<float>(info.channels));
        }
    return music;
}

} // namespace platform
