#pragma once

#include "platform/audio/AudioCapture.h"

#include <cstdint>
#include <memory>

namespace platform {

class PulseAudioConnection;

// Records from one source of the sound server in the source's own rate and channel count, as
// 16-bit samples when the source has them and as float otherwise. Buffers reach the handler on the
// connection's event thread, roughly every 100 ms.
class PulseAudioCapture final : public AudioCapture {
public:
    // Connects, finds the source with index `deviceID` and starts recording from it. Throws
    // CaptureUnavailableError when the server, the source or the stream cannot be had.
    static std::unique_ptr<PulseAudioCapture> open(std::uint32_t deviceID, AudioBufferHandler handler);

    ~PulseAudioCapture() override;

    const AudioFormat& format() const override { return format_; }

private:
    struct Stream;
    struct Token {
        explicit Token() = default;
    };

public:
    PulseAudioCapture(Token, std::unique_ptr<PulseAudioConnection> connection,
                      std::unique_ptr<Stream> stream);

private:
    std::unique_ptr<PulseAudioConnection> connection_;
    std::unique_ptr<Stream> stream_;
    AudioFormat format_;
};

} // namespace platform
