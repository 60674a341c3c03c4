/*
 * Finds audio files under a folder, decodes one at a time to mono float samples, and converts such
 * samples to another rate. The three functions share no state: a path from the listing can go to
 * the reader, and its samples with their rate to the resampler. Failure shows in the return value:
 * no recording for a file the decoder rejects, no samples when the resampler cannot be set up.
 */
#include "RecordedMusic.h"

#include "platform/audiofile/AudioFileDecoder.h"
#include "platform/audiofile/AudioFileError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>

namespace platform {

namespace {

bool isAudioFile(const std::filesystem::path& file) {
    const auto extension = file.extension().string();
    // The comparison is exact, dot and case included, so "a.flac" is listed and "a.FLAC" is not.
    return extension == ".ogg" || extension == ".opus" || extension == ".flac" || extension == ".wav" ||
           extension == ".mp3";
}

} // namespace

std::vector<std::filesystem::path> recordingsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file() && isAudioFile(entry.path())) files.push_back(entry.path());
    // Directory iteration has no specified order; sorting makes the list repeatable between runs.
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<RecordedMusic> readRecording(const std::filesystem::path& file) {
    try {
        AudioFileDecoder decoder(file);
        const auto format = decoder.format();
        RecordedMusic music{file, static_cast<int>(format.sampleRate), {}};
        const auto channels = static_cast<std::size_t>(format.channelCount);
        for (auto piece = decoder.read(); piece.frameCount() > 0; piece = decoder.read()) {
            const std::span frames(reinterpret_cast<const float*>(piece.bytes.data()),
                                   piece.bytes.size() / sizeof(float));
            // Samples are interleaved by channel, and an incomplete last frame is dropped: 5
            // floats of stereo give 2 frames.
            for (std::size_t frame = 0; frame + channels <= frames.size(); frame += channels) {
                float sum = 0;
                for (std::size_t channel = 0; channel < channels; ++channel)
                    sum += frames[frame + channel];
                // The mean, unlike the sum, stays within the channels' own range: 0.5 and 0.9 give
                // 0.7.
                music.samples.push_back(sum / static_cast<float>(channels));
            }
        }
        return music;
    } catch (const AudioFileError&) {
        // An error midway also discards what was already decoded; other exception types pass
        // through to the caller.
        return std::nullopt;
    }
}

std::vector<float> resampled(std::span<const float> samples, int fromRate, int toRate) {
    if (fromRate == toRate || samples.empty()) return {samples.begin(), samples.end()};
    SwrContext* created = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    swr_alloc_set_opts2(&created, &mono, AV_SAMPLE_FMT_FLT, toRate, &mono, AV_SAMPLE_FMT_FLT, fromRate, 0,
                        nullptr);
    // swr_free takes a pointer to the pointer, so the deleter passes the address of its own copy.
    const std::unique_ptr<SwrContext, void (*)(SwrContext*)> context(
        created, [](SwrContext* resampler) { swr_free(&resampler); });
    if (!context || swr_init(context.get()) < 0) return {};
    // Room for the estimated output plus a tenth of a second, 4,800 samples at 48 kHz.
    std::vector<float> out(static_cast<std::size_t>(
        swr_get_out_samples(context.get(), static_cast<int>(samples.size())) + toRate / 10));
    const auto* input = reinterpret_cast<const std::uint8_t*>(samples.data());
    auto* output = reinterpret_cast<std::uint8_t*>(out.data());
    const int converted = swr_convert(context.get(), &output, static_cast<int>(out.size()), &input,
                                      static_cast<int>(samples.size()));
    output = reinterpret_cast<std::uint8_t*>(out.data() + std::max(0, converted));
    // Null input drains the samples the resampler still holds back; without this call the end
    // would be missing.
    const int flushed = swr_convert(context.get(), &output,
                                    static_cast<int>(out.size()) - std::max(0, converted), nullptr, 0);
    out.resize(static_cast<std::size_t>(std::max(0, converted) + std::max(0, flushed)));
    return out;
}

} // namespace platform
