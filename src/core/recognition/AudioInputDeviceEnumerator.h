#pragma once

#include "platform/audio/AudioInputDevice.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orvell {

// Which input devices the machine has right now. Each call asks the sound server anew; callable
// from any thread.
struct AudioInputDeviceEnumerator {
    // Never fails: an unreachable server or a failed query only gives fewer devices.
    std::function<platform::AudioInputSnapshot()> currentInputs;
};

// The device recognition captures from: the one named `chosenName` when the user chose one and it
// is there; else the default input when it is a candidate, else the first candidate. Bluetooth
// inputs are candidates only when nothing else can record, since their headset profiles degrade
// playback and record in narrow band. None without devices.
std::optional<std::uint32_t> preferredCaptureDeviceID(const platform::AudioInputSnapshot& snapshot,
                                                      std::string_view chosenName = {});

// Live: the sound server's sources. Test: reports "AudioInputDeviceEnumerator.currentInputs" and
// answers an empty snapshot.
struct AudioInputDeviceEnumeratorKey {
    using Value = AudioInputDeviceEnumerator;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
