#pragma once

#include "platform/audio/PcmBuffer.h"

#include <filesystem>
#include <memory>
#include <span>

namespace platform {

// Decodes the main audio stream of a file in any format FFmpeg reads (MP3, FLAC, Ogg Vorbis, Opus,
// AAC/M4A, WAV, …) into interleaved float frames at the stream's own rate and channel count, a
// piece at a time, so long files need little memory. Throws AudioFileError: unreadable for a file
// that cannot be opened, undecodable for one without audio, with a sample rate or channel count no
// audio has (a damaged or hostile header would make later stages take gigabytes), or with samples
// that are not finite numbers. Damaged packets inside a stream are skipped, as players do.
class AudioFileDecoder {
public:
    explicit AudioFileDecoder(const std::filesystem::path& file);
    ~AudioFileDecoder();
    AudioFileDecoder(AudioFileDecoder&&) noexcept;
    AudioFileDecoder& operator=(AudioFileDecoder&&) noexcept;

    // Float32, interleaved.
    AudioFormat format() const;
    // The next decoded frames, valid until the next call; empty at the end of the stream.
    PcmBufferView read();
    std::int64_t framesRead() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
