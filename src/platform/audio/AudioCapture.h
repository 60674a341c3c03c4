#pragma once

#include "platform/audio/PcmBuffer.h"

#include <functional>

namespace platform {

// Receives each captured buffer with the time of its first frame, on the capture's own thread.
using AudioBufferHandler = std::function<void(const PcmBufferView& buffer, AudioTime time)>;

// A running capture from one input device. Destroying it stops the capture; after the destructor
// returns the handler is not called again. Never destroy it from inside its handler.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;

    // The device's own format, in which every buffer arrives.
    virtual const AudioFormat& format() const = 0;
};

} // namespace platform
