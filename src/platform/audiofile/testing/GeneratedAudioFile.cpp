/*
 * Supplies audio for tests: a generated song that is kept for the life of the process, and a
 * writer that turns mono floats into a file through libsndfile.
 */
#include "platform/audiofile/testing/GeneratedAudioFile.h"

#include "platform/matching/testing/GeneratedSong.h"

#include <sndfile.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

const std::vector<float>& referenceSong() {
    static const auto song = generateSong(4711, 30, referenceSampleRate);
    return song;
}

void writeAudioFile(const std::filesystem::path& file, std::span<const float> mono, int sampleRate,
                    int format, int channels) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    if (sound == nullptr)
        throw std::runtime_error("Cannot write " + file.string() + ": " + sf_strerror(nullptr));
    // libsndfile takes interleaved frames, so a sample is repeated once per channel: 0.1, 0.2 in
    // stereo becomes 0.1, 0.1, 0.2, 0.2.
    std::vector<float> frames;
    frames.reserve(mono.size() * static_cast<std::size_t>(channels));
    for (const float sample : mono)
        frames.insert(frames.end(), static_cast<std::size_t>(channels), sample);
    const auto written = sf_writef_float(sound, frames.data(), static_cast<sf_count_t>(mono.size()));
    // Closed before the count is checked, so the handle is released on the throwing path too.
    sf_close(sound);
    if (written != static_cast<sf_count_t>(mono.size()))
        throw std::runtime_error("Cannot write all of " + file.string());
}

} // namespace platform
