#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A source of the sound server that records from hardware (or a virtual input); monitors of
// outputs are not inputs. `id` is the server's source index.
struct AudioInputDevice {
    std::uint32_t id = 0;
    bool isBluetooth = false;
    std::string name;
    std::string description;

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

// The input devices in the server's order and the server's default input, which need not be one
// of them (e.g. when it is a monitor).
struct AudioInputSnapshot {
    std::vector<AudioInputDevice> devices;
    std::optional<std::uint32_t> defaultInput;

    friend bool operator==(const AudioInputSnapshot&, const AudioInputSnapshot&) = default;
};

} // namespace platform
